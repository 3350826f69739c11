# Debian packages of the desktop host (GTK 3 + WebKitGTK 4.1) and of its test run under Xvfb.
APT_PKGS += libwebkit2gtk-4.1-dev libbrotli-dev libcurl4-openssl-dev nlohmann-json3-dev \
            libsodium-dev libgtest-dev libgmock-dev xvfb xauth webkit2gtk-driver \
            dbus-daemon shared-mime-info
