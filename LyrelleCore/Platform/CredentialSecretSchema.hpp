#pragma once

#include <libsecret/secret.h>

namespace lyrelle {

// The Secret Service schema of the stored credential: attributes "service" and "account".
const SecretSchema& credentialSecretSchema();

} // namespace lyrelle
