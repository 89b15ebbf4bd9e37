#include "Storage/DownloadFailureVerdict.hpp"

#include "Storage/DownloadFailure.hpp"
#include "Storage/StorageError.hpp"

#include <algorithm>
#include <optional>
#include <string>

namespace lyrelle {
namespace {

constexpr std::chrono::seconds longestBackoff{60};

// The attempt at which a kind of failure is given up; none for never.
using GiveUpAt = std::optional<std::int64_t>;
constexpr GiveUpAt atOnce = 1;

struct Rule {
    std::string message;
    GiveUpAt giveUpAt;
};

Rule ruleFor(const DownloadFailure& failure) {
    switch (failure.errorCase()) {
    case DownloadFailure::Case::integrity:
        return {"Le fichier reçu ne correspond pas à l’empreinte annoncée.", 3};
    case DownloadFailure::Case::assetChanged:
        return {"Le fichier a changé sur le serveur.", std::nullopt};
    case DownloadFailure::Case::noAsset:
        return {"Le serveur n’a pas de fichier pour ce titre.", atOnce};
    case DownloadFailure::Case::notFound:
        return {"Ce titre n’est plus disponible sur le serveur.", atOnce};
    case DownloadFailure::Case::http:
        return {"Le serveur a répondu " + std::to_string(failure.status()) + ".", 4};
    }
    return {failure.what(), 4};
}

Rule ruleFor(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const DownloadFailure& failure) {
        return ruleFor(failure);
    } catch (const StorageError& storage) {
        if (storage.errorCase() == StorageError::Case::insufficientSpace) {
            return {"Espace disque insuffisant.", atOnce};
        }
        if (storage.errorCase() == StorageError::Case::rootUnavailable) {
            return {"Le dossier de la bibliothèque est indisponible.", atOnce};
        }
        return {storage.what(), 4};
    } catch (const std::exception& other) {
        // The system gives no French wording of its own errors; its description is the best there is.
        return {other.what(), 4};
    } catch (...) {
        return {"Erreur inconnue.", 4};
    }
}

// min(2^(attempts + 1), 60) seconds.
std::chrono::seconds backoff(std::int64_t attempts) {
    const std::int64_t exponent = std::clamp<std::int64_t>(attempts + 1, 2, 6);
    return std::min(std::chrono::seconds(std::int64_t{1} << exponent), longestBackoff);
}

} // namespace

DownloadFailureVerdict DownloadFailureVerdict::of(const std::exception_ptr& error, std::int64_t attempts) {
    Rule rule = ruleFor(error);
    if (rule.giveUpAt && attempts >= *rule.giveUpAt) {
        return {std::move(rule.message), true, std::chrono::seconds{0}};
    }
    return {std::move(rule.message), false, backoff(attempts)};
}

} // namespace lyrelle
