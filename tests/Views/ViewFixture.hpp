#pragma once

#include "Model/AlbumEditService.hpp"
#include "Model/ImportService.hpp"
#include "Model/ModelFixture.hpp"
#include "Model/SessionFixture.hpp"
#include "Session/LibrarySession.hpp"
#include "Views/Common/AppContext.hpp"
#include "Views/Common/NewPlaylistRequest.hpp"
#include "Views/FakeAppActions.hpp"
#include "Views/Shell/ViewAssembly.hpp"
#include "Views/Shell/WindowManager.hpp"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <set>

namespace lyrelle::test {

// Real QML of the views over a real application model and recorded operations, with animations off.
// `load()` opens the main window; `scene()` builds a window from a QML text. `Base` is a model
// fixture whose `viewedModel()` builds the model.
template <class Base> class ViewsOver : public Base {
protected:
    ViewsOver() {
        actions.settings = &app.settings();
        context.setAnimationsEnabled(false);
        ViewAssembly::install(*engine, context);
    }
    ~ViewsOver() override {
        // The views go before what they read.
        engine.reset();
    }

    QQuickWindow& load() { return load(*engine); }
    // The main window made by `from`, an engine of the test's own.
    QQuickWindow& load(QQmlApplicationEngine& from) {
        from.load(ViewAssembly::mainWindow());
        window = qobject_cast<QQuickWindow*>(from.rootObjects().value(0));
        if (!window) {
            throw std::runtime_error("the main window did not load");
        }
        settle();
        return *window;
    }

    // A window holding `qml` (imports included); it goes with the engine.
    QQuickWindow& scene(const QByteArray& qml) {
        QQmlComponent component(engine.get());
        // Named, so that its warnings say where they come from (and fail the test).
        component.setData("import QtQuick\nimport QtQuick.Controls\nimport Lyrelle.Views\n" + qml,
                          QUrl(QStringLiteral("qrc:/test/scene.qml")));
        QObject* made = component.create();
        if (!made) {
            throw std::runtime_error(component.errorString().toStdString());
        }
        made->setParent(engine.get());
        auto* shown = qobject_cast<QQuickWindow*>(made);
        shown->show();
        settle();
        return *shown;
    }

    // A window holding the page `type` (named "page") and its toolbar's items beside it, as the
    // shell shows them (a Loader named "toolbar").
    QQuickWindow& pageScene(const QByteArray& type, int width) {
        return scene("Window {\n width: " + QByteArray::number(width) + "; height: 600; color: \"white\"\n " +
                     type + " { id: page; objectName: \"page\"; anchors.fill: parent }\n" +
                     " Loader { objectName: \"toolbar\"; sourceComponent: page.toolbarItems }\n}");
    }

    // Lets bindings and loaders run, then lays out and draws every shown window once: positioners
    // and layouts place their items only when a frame is prepared.
    static void settle() {
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        for (QWindow* shown : QGuiApplication::topLevelWindows()) {
            if (auto* quick = qobject_cast<QQuickWindow*>(shown); quick && quick->isVisible()) {
                quick->grabWindow();
            }
        }
    }

    // Draws frames until `condition` holds: what it waits for may be animated or laid out late.
    template <class Condition> void settleUntil(Condition condition, const char* what) {
        this->waitUntil(
            [&] {
                settle();
                return condition();
            },
            what);
    }

    // Calls `visit` on `root` and every object below it, once each, through object children, visual
    // children (Repeater and Loader items may have only the latter) and a window's content, breadth
    // first, until it returns true.
    static void visitTree(QObject* root, const std::function<bool(QObject*)>& visit) {
        std::deque<QObject*> open{root};
        std::set<QObject*> seen;
        while (!open.empty()) {
            QObject* next = open.front();
            open.pop_front();
            if (!next || !seen.insert(next).second) {
                continue;
            }
            if (visit(next)) {
                return;
            }
            for (QObject* child : next->children()) {
                open.push_back(child);
            }
            if (auto* item = qobject_cast<QQuickItem*>(next)) {
                for (QQuickItem* child : item->childItems()) {
                    open.push_back(child);
                }
            }
            if (auto* shown = qobject_cast<QQuickWindow*>(next)) {
                open.push_back(shown->contentItem());
            }
        }
    }
    // The first object named `name` below `root`.
    template <class T = QQuickItem> static T* find(QObject* root, const QString& name) {
        T* found = nullptr;
        visitTree(root, [&](QObject* next) {
            if (next != root && next->objectName() == name) {
                found = qobject_cast<T*>(next);
            }
            return found != nullptr;
        });
        return found;
    }
    template <class T = QQuickItem> T* find(const QString& name) const { return find<T>(window, name); }
    // The texts and labels below `root` whose text holds `part`.
    static std::vector<QQuickItem*> textsHolding(QObject* root, const QString& part) {
        std::vector<QQuickItem*> found;
        visitTree(root, [&](QObject* next) {
            if (next->inherits("QQuickText") && next->property("text").toString().contains(part)) {
                found.push_back(qobject_cast<QQuickItem*>(next));
            }
            return false;
        });
        return found;
    }
    // Whether `text`, a text or a label, shows its text as it is written, not as markup a rich text
    // format reads: its natural width is that of its characters in its font.
    static bool showsAsWritten(const QQuickItem& text) {
        const double natural = text.implicitWidth() - text.property("leftPadding").toDouble() -
                               text.property("rightPadding").toDouble();
        const QFontMetricsF metrics(text.property("font").value<QFont>());
        return std::abs(natural - metrics.horizontalAdvance(text.property("text").toString())) < 2;
    }

    // The centre of `item` in its window.
    static QPoint centre(const QQuickItem& item) {
        return item.mapToScene(QPointF(item.width() / 2, item.height() / 2)).toPoint();
    }
    // Moves the pointer over the centre of `over`.
    static void hover(QQuickItem* over) {
        QTest::mouseMove(over->window(), centre(*over));
        settle();
    }

    AppModel& app = Base::viewedModel();
    FakeAppActions actions;
    NewPlaylistRequest request;
    // As the application builds them; they stop before the model goes.
    ImportService imports{app};
    AlbumEditService albumEdits{app};
    std::unique_ptr<QQmlApplicationEngine> engine = std::make_unique<QQmlApplicationEngine>();
    WindowManager windows{*engine};
    AppContext context{app, actions, request, &windows, imports, albumEdits};
    QQuickWindow* window = nullptr;
};

// A model that is not started: no session.
class UnstartedModel : public ModelFixture {
protected:
    AppModel& viewedModel() { return build(); }
};

// A model with the server double's account open and its first sync done.
class SyncedSessionModel : public SessionFixture {
protected:
    AppModel& viewedModel() {
        openSynced();
        return *model;
    }
    LibraryStore& store() const { return model->session()->store(); }
};

using ViewFixture = ViewsOver<UnstartedModel>;
using SessionViewFixture = ViewsOver<SyncedSessionModel>;

// The object of the `Accessible` properties attached to `item`, which screen readers read, or null.
inline QObject* accessibleOf(QObject* item) {
    for (QObject* child : item->children()) {
        if (QByteArray(child->metaObject()->className()).contains("Accessible")) {
            return child;
        }
    }
    return nullptr;
}

// The item titled `title` among the items of `menu` (a Menu), or null.
inline QQuickItem* menuItemTitled(QObject* menu, const QString& title) {
    for (int at = 0; at < menu->property("count").toInt(); ++at) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, at));
        if (item && item->property("text").toString() == title) {
            return item;
        }
    }
    return nullptr;
}

// Where the text of `menuItem` starts, in the item: the left edge of its first text with its
// padding; -1 without a text.
inline qreal textInset(QQuickItem* menuItem) {
    std::deque<QQuickItem*> open{menuItem->property("contentItem").value<QQuickItem*>()};
    while (!open.empty()) {
        QQuickItem* next = open.front();
        open.pop_front();
        if (!next) {
            continue;
        }
        if (next->inherits("QQuickText") && !next->property("text").toString().isEmpty()) {
            return next->mapToItem(menuItem, QPointF(next->property("leftPadding").toReal(), 0)).x();
        }
        for (QQuickItem* child : next->childItems()) {
            open.push_back(child);
        }
    }
    return -1;
}

// Each item of `menu` whose text does not start where the style puts it, past the item's padding
// (a separator has none), with where it starts; empty when all do.
inline std::string misalignedItems(QObject* menu) {
    QStringList misaligned;
    for (int at = 0; at < menu->property("count").toInt(); ++at) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, at));
        if (item && !item->inherits("QQuickMenuSeparator") &&
            textInset(item) != item->property("leftPadding").toReal()) {
            misaligned.append(item->property("text").toString() + " at " + QString::number(textInset(item)));
        }
    }
    return misaligned.join(", ").toStdString();
}

// The position of the entry titled `title` in a track menu's entries, or of its submenu's child;
// {-1, -1} when none has it.
inline std::pair<int, int> entryTitled(const QVariantList& menu, const QString& title) {
    for (int at = 0; at < menu.size(); ++at) {
        const QVariantMap entry = menu[at].toMap();
        if (entry["title"] == title) {
            return {at, -1};
        }
        const QVariantList children = entry["children"].toList();
        for (int child = 0; child < children.size(); ++child) {
            if (children[child].toMap()["title"] == title) {
                return {at, child};
            }
        }
    }
    return {-1, -1};
}

} // namespace lyrelle::test
