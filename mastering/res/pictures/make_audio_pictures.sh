#!/bin/sh
# Draws the pictures of the audio track lists, the search result window and the CD position
# editor with ImageMagick: folders, a drive, a document, a WAVE track and a CD track, 32 x 32.
# The pictures are kept in the tree; run this only to change them.
set -e
cd "$(dirname "$0")"
icon() { # file draw-arguments...
    out=$1; shift
    convert -size 32x32 xc:none "$@" "$out"
}
icon icon_folder.png -fill '#e8c040' -stroke '#605020' -draw "polygon 2,7 12,7 15,10 29,10 29,27 2,27"
icon icon_folder_open.png -fill '#c8a030' -stroke '#605020' -draw "polygon 2,7 12,7 15,10 27,10 27,27 2,27" \
    -fill '#ffe070' -draw "polygon 7,15 31,15 27,27 2,27"
icon icon_drive.png -fill '#c0c0c0' -stroke '#404040' -draw "rectangle 2,11 29,23" -fill '#00c000' -stroke none -draw "rectangle 23,18 26,20"
icon icon_document.png -fill white -stroke black -draw "polygon 7,2 20,2 26,8 26,30 7,30" -draw "polyline 20,2 20,8 26,8" \
    -stroke '#000080' -draw "line 10,13 22,13" -draw "line 10,17 22,17" -draw "line 10,21 22,21" -draw "line 10,25 18,25"
icon icon_wave_track.png -fill '#f0f0ff' -stroke '#404060' -draw "rectangle 2,5 29,27" -fill none -stroke '#008000' -strokewidth 2 \
    -draw "polyline 4,16 7,10 10,22 13,8 16,24 19,11 22,20 25,14 28,16"
icon icon_cd_track.png -fill '#e8e8f8' -stroke '#505060' -draw "circle 16,16 16,2" -fill '#b8c8e8' -stroke none -draw "circle 16,16 16,9" \
    -fill white -stroke '#505060' -draw "circle 16,16 16,13" -fill black -stroke black -draw "line 25,17 25,27" -draw "line 25,17 30,16" \
    -draw "ellipse 23,27 3,2 0,360"
