#include "Views/Library/History/HistoryPageVM.hpp"

#include "Library/LibraryStore.hpp"
#include "Model/AppModel.hpp"
#include "Model/LibraryReloader.hpp"
#include "Model/StoreBridge.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Common/DateTexts.hpp"

#include <QTimeZone>

namespace lyrelle {

HistoryPageVM::HistoryPageVM(QObject* parent) : ViewModel(parent) {
    connect(list_.rows(), &QAbstractItemModel::modelReset, this, &HistoryPageVM::countChanged);
}

HistoryPageVM::~HistoryPageVM() = default;

void HistoryPageVM::attach(AppContext& context) {
    list_.setContext(&context);
    loader_.attach(*context.app());
    loader_.show(QString());
}

void HistoryPageVM::load(std::uint64_t run, const std::stop_token& stop) {
    // Every recorded play, whatever the filter: playing drops what cannot play offline.
    loader_.bridge().fetch(
        *this, stop, [](LibraryStore& store) { return store.history(playLimit); },
        [run](HistoryPageVM& page, std::vector<std::pair<PlayRecord, Track>> items) {
            page.apply(run, std::move(items));
        });
}

void HistoryPageVM::apply(std::uint64_t run, std::vector<std::pair<PlayRecord, Track>> items) {
    if (loader_.admit("items", run)) {
        // The zone as it is now: a play near midnight may move to another day after a change.
        rows_.setItems(std::move(items), DateTexts::frenchLocale(), QTimeZone::systemTimeZone());
    }
    if (loader_.admit("loaded", run) && !loaded_) {
        loaded_ = true;
        emit loadedChanged();
        emit countChanged();
    }
}

} // namespace lyrelle
