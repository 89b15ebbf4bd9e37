#pragma once

#include <QPointer>
#include <functional>

class QObject;

namespace lyrelle {

class AppContext;

// Where a view model keeps its context, and the one way it takes it: set once, when the view is
// made. The same context again changes nothing. The first one is kept, `attach` makes the owner's
// connections to it and reads what it brings; then the owner's `context` property is announced, and
// so is every property the owner derives (all but those the view writes) whose value the arrival
// changed and that `attach` did not announce itself, so that a text derived from the context never
// waits for the next change to show. A second, different context is a fault: it is asserted, and
// refused.
//
// Reads like the pointer it holds (`context_->app()`, `if (!context_)`). The QObject view models
// hold one through `ViewModel`; the list models, whose base is already taken, hold one themselves.
//
// Threading: main thread only (with its owner).
class ContextSlot {
public:
    // NOLINTNEXTLINE(google-explicit-constructor): reads as the pointer it holds.
    operator AppContext*() const { return get(); }
    AppContext* operator->() const { return get(); }
    // Out of line: the context's type is complete only there.
    AppContext* get() const;

    // `owner` is the view model that holds the slot; its `context` property is the one announced.
    void take(QObject& owner, AppContext* context, const std::function<void(AppContext&)>& attach);

private:
    QPointer<AppContext> context_;
};

} // namespace lyrelle
