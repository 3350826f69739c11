# The maker's service (built by the root CMakeLists through service/CMakeLists.txt; its
# benchmark, bench/service/run.sh, runs with `make bench`).
# Boost.Beast and Asio are header-only, so the Boost headers package is enough.
# clang and libclang-rt-14-dev build and run the fuzz harness of the service's tests.
# libpq-dev is the PostgreSQL client; postgresql gives the tests (and the benchmark) a
# server they start themselves in a temporary folder (no system service is used).
APT_PKGS += libboost-dev libsqlite3-dev libsodium-dev nlohmann-json3-dev libspdlog-dev \
            libcli11-dev libgtest-dev libbrotli-dev zlib1g-dev clang libclang-rt-14-dev wrk \
            libcurl4-openssl-dev libpq-dev postgresql
