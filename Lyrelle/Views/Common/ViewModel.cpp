/*
 * Hands the arriving context to the slot, which calls the subclass's attach through the lambda.
 */
#include "Views/Common/ViewModel.hpp"

namespace lyrelle {

void ViewModel::setContext(AppContext* context) {
    context_.take(*this, context, [this](AppContext& taken) { attach(taken); });
}

void ViewModel::attach(AppContext& /*context*/) {}

} // namespace lyrelle
