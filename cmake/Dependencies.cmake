# Every outside library, found once for the whole tree. The README lists why each is here.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(Python3 COMPONENTS Interpreter REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(nlohmann_json CONFIG REQUIRED)
find_package(SDL2 CONFIG REQUIRED)
find_package(SDL2_ttf CONFIG REQUIRED)
find_package(SDL2_image CONFIG REQUIRED)
find_package(SDL2_mixer CONFIG REQUIRED)
find_package(CURL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(PostgreSQL REQUIRED)
find_package(spdlog CONFIG REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
find_package(Boost 1.74 REQUIRED)
pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
# The HTTP client of the services' tests and of `ludo-bench backend`; the servers run on Boost.Beast.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
# mimalloc: the programs that play whole matches allocate and free small objects on every turn,
# and glibc's allocator spends about a tenth of a headless match there. The sanitizers bring
# their own allocator, so those builds keep the system's.
option(LUDO_MIMALLOC "Link the programs that play matches against mimalloc" ON)
if(LUDO_MIMALLOC AND NOT LUDO_SANITIZE)
  find_package(mimalloc CONFIG REQUIRED)
endif()
