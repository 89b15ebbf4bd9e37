/*
 * Turns the model's phase into a screen name and that name into a component URL; each phase change
 * announces the screen again.
 */
#include "Views/Shell/RootVM.hpp"

#include "Model/AppModel.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Shell/PageTable.hpp"

namespace lyrelle {

void RootVM::attach(AppContext& context) {
    connect(context.app(), &AppModel::phaseChanged, this, &RootVM::screenChanged);
}

QUrl RootVM::screen() const {
    const PageTable::Page* page = PageTable::find(PageTable::screens(), screenName());
    return page ? PageTable::source(*page) : QUrl();
}

QString RootVM::screenName() const {
    if (!context_) {
        return {};
    }
    switch (context_->app()->phase()) {
    case AppModel::Phase::launching:
        return QStringLiteral("spinner");
    case AppModel::Phase::signedOut:
        return QStringLiteral("welcome");
    case AppModel::Phase::ready:
        return QStringLiteral("main");
    }
    // A phase not named above gives an empty name, which matches no screen, so the URL is empty
    // too.
    return {};
}

} // namespace lyrelle
