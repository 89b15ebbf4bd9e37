#pragma once

#include <QPointer>
#include <functional>
#include <stop_token>
#include <utility>

namespace lyrelle {

class AppModel;
class LibraryStore;

// How the library pages read the open session's store: the query runs off the main thread and its
// result comes back to the page on the main thread. The application posts through the model's
// session; tests put a bridge of their own in its place to choose when and in which order reads
// answer.
//
// Threading: post and fetch are called on the main thread; deliveries run there too.
class StoreBridge {
public:
    // Applies a read's result; runs on the main thread.
    using Delivery = std::function<void()>;
    // Queries the store (off the main thread) and returns what applies the result.
    using Read = std::function<Delivery(LibraryStore&)>;

    virtual ~StoreBridge() = default;

    // Runs `read` against the open session's store, unless `stop` has been requested by the time
    // its turn comes: a superseded load's query never reaches the store. Its delivery runs on the
    // main thread unless the session closed meanwhile. Nothing without a session.
    virtual void post(std::stop_token stop, Read read) = 0;

    // Reads `query(store)` and hands the result to `apply(receiver, result)` on the main thread,
    // unless `receiver` is gone by then.
    template <class Receiver, class Query, class Apply>
    void fetch(Receiver& receiver, std::stop_token stop, Query query, Apply apply) {
        post(std::move(stop),
             [guard = QPointer<Receiver>(&receiver), query = std::move(query),
              apply = std::move(apply)](LibraryStore& store) mutable -> Delivery {
                 return
                     [guard = std::move(guard), result = query(store), apply = std::move(apply)]() mutable {
                         if (guard) {
                             apply(*guard, std::move(result));
                         }
                     };
             });
    }
};

// The application's bridge: reads run on the open session's read thread (AppModel.readStore).
class SessionStoreBridge final : public StoreBridge {
public:
    explicit SessionStoreBridge(AppModel& model) : model_(model) {}
    void post(std::stop_token stop, Read read) override;

private:
    AppModel& model_;
};

} // namespace lyrelle
