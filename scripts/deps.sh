# Debian packages the build, the tests and the game need; sourced by scripts/test and scripts/play.
HO_PACKAGES=(
    cmake g++ ninja-build pkg-config git
    libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev libpng-dev libmpg123-dev
    libpugixml-dev libgtest-dev libgmock-dev libbenchmark-dev
    clang-format-14 lame fonts-dejavu-core fonts-yanone-kaffeesatz
)

# Installs what is missing when run as root; otherwise prints the apt-get line and fails (in
# both forms: a minimal Debian has no sudo).
ho_install_packages() {
    local missing=()
    local p
    for p in "${HO_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    if [ "$(id -u)" -eq 0 ]; then
        echo "installing: ${missing[*]}"
        DEBIAN_FRONTEND=noninteractive apt-get update -q
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
    else
        echo "missing Debian packages: ${missing[*]}" >&2
        echo "install them as root:" >&2
        echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
        echo "or, where sudo is set up:" >&2
        echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
        return 1
    fi
}
