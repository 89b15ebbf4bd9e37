#pragma once

#include <libsecret/secret.h>

namespace lyrelle::secret {

// The keyring functions the player calls, from libsecret loaded the first time the credential is
// read or written instead of with the program: libsecret brings GIO and GObject, whose loading would
// hold back the window's first frame, while the credential is read only once the model starts.
struct Functions {
    decltype(&::secret_password_lookup_sync) lookup;
    decltype(&::secret_password_store_sync) store;
    decltype(&::secret_password_clear_sync) clear;
    decltype(&::secret_password_free) free;
    decltype(&::g_error_free) freeError;
    decltype(&::g_quark_to_string) quarkText;
};

// Loads libsecret on the first call, from any thread, and keeps it for the process's life; nothing
// when the system cannot load it (the reason goes to the log once).
const Functions* functions();

} // namespace lyrelle::secret
