#pragma once

#include "Audio/EngineSettings.hpp"
#include "Views/ViewFixture.hpp"

#include <QAbstractItemModel>
#include <algorithm>
#include <stdexcept>
#include <vector>

namespace lyrelle::test {

// The settings window over the real settings, player and fake engine of the fixture's model.
template <class Base> class SettingsWindowOver : public Base {
protected:
    QQuickWindow& open() {
        this->windows.open(QStringLiteral("settings"));
        settingsWindow = this->windows.window(QStringLiteral("settings"));
        if (!settingsWindow) {
            throw std::runtime_error("the settings window did not open");
        }
        this->settle();
        return *settingsWindow;
    }
    QQuickItem* item(const QString& name) const {
        QQuickItem* found = Base::template find<QQuickItem>(settingsWindow, name);
        if (!found) {
            throw std::runtime_error("no item " + name.toStdString());
        }
        return found;
    }
    // Scrolls the page until `shown` is in view, and returns it.
    QQuickItem* reveal(QQuickItem* shown) const {
        auto* flickable = item(scrolledPage)->property("contentItem").template value<QQuickItem*>();
        const double top =
            shown->mapToItem(flickable->property("contentItem").template value<QQuickItem*>(), {0, 0}).y();
        const double most =
            std::max(0.0, flickable->property("contentHeight").toDouble() - flickable->height());
        flickable->setProperty("contentY", std::clamp(top - 40, 0.0, most));
        this->settle();
        return shown;
    }
    void click(const QString& name) {
        QTest::mouseClick(settingsWindow, Qt::LeftButton, {}, this->centre(*reveal(item(name))));
        this->settle();
    }
    bool enabled(const QString& name) const { return item(name)->isEnabled(); }
    QString text(const QString& name) const { return item(name)->property("text").toString(); }
    // A column of the equaliser: 0 the preamp, 1 to 10 the bands.
    QQuickItem* column(int at) const { return item(QStringLiteral("eqColumn") + QString::number(at)); }
    QString gainText(int column) const { return this->column(column)->property("gainText").toString(); }
    // The settings the player handed the engine, oldest first.
    const std::vector<EngineSettings>& pushed() const { return this->test::ModelFixture::engine->applied; }
    std::size_t applied() const { return pushed().size(); }

    // Shows the tab titled `title`; its page, named `page`, is the one `reveal` scrolls.
    void showTab(const QString& title, const QString& page) {
        QTest::mouseClick(settingsWindow, Qt::LeftButton, {},
                          this->centre(*item(QStringLiteral("tab") + title)));
        this->settle();
        scrolledPage = page;
    }

    QQuickWindow* settingsWindow = nullptr;
    QString scrolledPage = QStringLiteral("audioSettings");
};

// The texts of the rows of `model`.
inline QStringList rowTexts(const QAbstractItemModel& model) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row) {
        texts.append(model.data(model.index(row, 0)).toString());
    }
    return texts;
}

} // namespace lyrelle::test
