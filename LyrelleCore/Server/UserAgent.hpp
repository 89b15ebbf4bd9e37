#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lyrelle::UserAgent {

// The computer's name as the User-Agent shows it: diacritics and width folded (é → e, full-width
// forms → ASCII), ’ and ‘ → "'", any other non-ASCII character and ";", "(", ")" → one space,
// control characters other than tab dropped, then spaces and tabs trimmed at both ends. May be empty.
std::string cleanName(std::string_view name);

// "Lyrelle/<version> (<cleaned name>; Linux <os version>)".
std::string make(std::string_view version, std::string_view computerName, std::string_view osVersion);

// The PRETTY_HOSTNAME of a machine-info file's text (shell-style KEY=VALUE lines); none when absent
// or empty.
std::optional<std::string> prettyHostname(std::string_view machineInfo);

// The pretty host name (/etc/machine-info), else the host name, else "Linux". Uncleaned.
std::string computerName();

// "major.minor" of a kernel release such as "6.1.0-13-amd64".
std::string kernelMajorMinor(std::string_view release);

// This process's User-Agent, built on first use from the build's version, the pretty host name
// (/etc/machine-info) or else the host name ("Linux" without either), and the running kernel.
// Thread-safe.
const std::string& current();

} // namespace lyrelle::UserAgent
