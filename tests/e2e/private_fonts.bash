# Shared by the scripts that render PDF: fontconfig reads a configuration
# the script makes, listing only the DejaVu folder and a cache of its own,
# so the machine's font cache cannot change what is drawn.
#
# Sourced, not run: it defines functions only.

# The folder that holds DejaVuSansMono.ttf; empty when there is none.
dejavu_folder() {
  local font
  font=$(find /usr/share/fonts /usr/local/share/fonts -name DejaVuSansMono.ttf -print -quit 2> /dev/null)
  [ -n "$font" ] && dirname "$font"
}

# private_fonts DIR [FONT_FOLDER]: writes DIR/fonts.conf, which lists only
# FONT_FOLDER (the DejaVu folder when not given) with its cache in DIR/cache,
# and makes fontconfig use it.
private_fonts() {
  local dir=$1 fonts=${2-$(dejavu_folder)}
  mkdir -p "$dir/cache"
  cat > "$dir/fonts.conf" << CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$fonts</dir>
  <cachedir>$dir/cache</cachedir>
</fontconfig>
CONF
  export FONTCONFIG_FILE="$dir/fonts.conf"
}
