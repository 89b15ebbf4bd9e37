/*
 * Keeps the one libsecret schema, built on the first call and then shared for the life of the
 * program.
 */
#include "Platform/CredentialSecretSchema.hpp"

namespace lyrelle {

const SecretSchema& credentialSecretSchema() {
    // The null name ends the attribute list; zeros fill libsecret's reserved fields.
    static const SecretSchema schema = {
        "app.lyrelle.Lyrelle.Credential",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return schema;
}

} // namespace lyrelle
