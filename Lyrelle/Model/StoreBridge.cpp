/*
 * Forwards each read, with its stop token, to the model's readStore.
 */
#include "Model/StoreBridge.hpp"

#include "Model/AppModel.hpp"

namespace lyrelle {

void SessionStoreBridge::post(std::stop_token stop, Read read) {
    model_.readStore(std::move(stop), std::move(read));
}

} // namespace lyrelle
