# A private copy of this machine to install packages into with dpkg -i: an overlay of /
# whose writes land on a tmpfs, in a private mount namespace, entered with chroot. Neither
# the machine's /usr nor its dpkg database is touched, and everything goes with the
# namespace. The overlay's upper and work folders may not be on the overlaid file system,
# hence the tmpfs; the copy sees this machine's /proc, /dev and /sys.
# usage (sourced): private_root_check MOUNT_DIR FILES_DIR || skip
#                  private_root_run MOUNT_DIR FILES_DIR SCRIPT
# FILES_DIR is copied to /site in the copy; SCRIPT (a path inside it) runs there with sh.
# shellcheck shell=sh
# shellcheck disable=SC2016 # expanded by the inner shell
private_root_mounts='
    mount --make-rprivate / &&
    mount -t tmpfs tmpfs "$0" && mkdir "$0/upper" "$0/work" "$0/root" &&
    mount -t overlay overlay -o "lowerdir=/,upperdir=$0/upper,workdir=$0/work" "$0/root" &&
    mount --rbind /proc "$0/root/proc" && mount --rbind /dev "$0/root/dev" &&
    mount --rbind /sys "$0/root/sys" && mkdir "$0/root/site" && cp -r "$1/." "$0/root/site/"'
# The same mounts, tried once: where they are refused (no root, no overlay) the caller skips.
private_root_check() {
    [ "$(id -u)" = 0 ] || { echo "(not root: no private copy of the machine)"; return 1; }
    mkdir -p "$1"
    unshare -m sh -c "$private_root_mounts" "$1" "$2" 2> "$1.log" ||
        { cat "$1.log"; echo "(no private mount namespace with an overlay of / here)"; return 1; }
}
private_root_run() {
    unshare -m sh -c "$private_root_mounts"' && exec chroot "$0/root" sh "$2"' "$1" "$2" "$3"
}
