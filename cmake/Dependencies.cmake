# Every system library the build links, found once, as imported targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)

pkg_check_modules(SQLite3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc icu-i18n)
pkg_check_modules(Curl REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(PSL REQUIRED IMPORTED_TARGET libpsl)
pkg_check_modules(FFmpeg REQUIRED IMPORTED_TARGET libavformat libavcodec libavutil libswresample)
pkg_check_modules(Secret REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(PipeWire REQUIRED IMPORTED_TARGET libpipewire-0.3)
# Security keys for passkey sign-in.
pkg_check_modules(Fido2 REQUIRED IMPORTED_TARGET libfido2)
# Tags, embedded pictures and durations of audio files opened from disk.
pkg_check_modules(TagLib REQUIRED IMPORTED_TARGET taglib)
# The server double of the tests and benchmarks; Debian ships it compiled, with its feature flags.
pkg_check_modules(HttpLib REQUIRED IMPORTED_TARGET cpp-httplib)
# An independent loudness meter: the oracle of the loudness tests and the reference of its benchmark.
# Only tests/ and bench/ link it; the product measures loudness with its own code.
pkg_check_modules(Ebur128 REQUIRED IMPORTED_TARGET libebur128)

# The application and its model; the core never links Qt.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Qml Quick QuickControls2 Svg DBus)

if(BUILD_TESTING OR NOT DEFINED BUILD_TESTING)
    find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
    find_package(GTest REQUIRED)
endif()
