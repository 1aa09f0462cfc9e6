#!/bin/sh
# The VGA text mode's 16 colours for GNOME Terminal's default profile.
# Run: sh gnome-terminal-vga.sh
set -eu
profile=$(gsettings get org.gnome.Terminal.ProfilesList default | tr -d "'")
path=org.gnome.Terminal.Legacy.Profile:/org/gnome/terminal/legacy/profiles:/:$profile/
gsettings set "$path" use-theme-colors false
gsettings set "$path" palette "['#000000', '#aa0000', '#00aa00', '#aa5500', '#0000aa', '#aa00aa', '#00aaaa', '#aaaaaa', '#555555', '#ff5555', '#55ff55', '#ffff55', '#5555ff', '#ff55ff', '#55ffff', '#ffffff']"
gsettings set "$path" background-color '#000000'
gsettings set "$path" foreground-color '#aaaaaa'
gsettings set "$path" bold-is-bright true
