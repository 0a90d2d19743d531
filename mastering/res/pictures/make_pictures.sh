#!/bin/sh
# Draws the mastering program's pictures (toolbar strips, icons, cursors, the background) with
# ImageMagick. The pictures are kept in the tree; run this only to change them.
set -e
cd "$(dirname "$0")"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

# One 16 x 15 button picture with a transparent background.
button() { # name draw-arguments...
    name=$1; shift
    convert -size 16x15 xc:none -stroke none "$@" "$T/$name.png"
}
button new -fill white -stroke black -draw "polygon 3,1 10,1 13,4 13,14 3,14" -draw "polyline 10,1 10,4 13,4"
button open -fill '#c8a000' -stroke black -draw "polygon 1,3 5,3 6,5 13,5 13,13 1,13" -fill '#ffe060' -draw "polygon 3,7 15,7 13,13 1,13"
button save -fill '#2040a0' -stroke black -draw "rectangle 1,1 14,14" -fill white -draw "rectangle 4,1 11,6" -fill '#c0c0c0' -draw "rectangle 4,9 11,14"
button validate -stroke '#008000' -strokewidth 2 -fill none -draw "polyline 2,8 6,12 14,2"
button import -fill '#ffe060' -stroke black -draw "polygon 1,4 5,4 6,6 12,6 12,13 1,13" -stroke '#008000' -strokewidth 2 -draw "line 12,1 12,7" -draw "line 9,4 15,4"
button delete -stroke '#c00000' -strokewidth 2 -draw "line 3,2 13,12" -draw "line 13,2 3,12"
button props -fill white -stroke black -draw "rectangle 2,1 13,14" -stroke '#000080' -draw "line 4,4 11,4" -draw "line 4,7 11,7" -draw "line 4,10 9,10"
button position -fill none -stroke '#000080' -draw "line 5,3 14,3" -draw "line 5,7 14,7" -draw "line 5,11 14,11" -fill '#c00000' -stroke none -draw "rectangle 1,2 3,4" -draw "rectangle 1,6 3,8" -draw "rectangle 1,10 3,12"
button search -fill '#c0e0ff' -stroke black -strokewidth 1.5 -draw "circle 6,6 6,2" -strokewidth 2.5 -draw "line 9,9 14,14"
button reader -fill '#c0c0c0' -stroke black -draw "rectangle 1,4 14,11" -fill black -draw "rectangle 3,7 10,8" -fill '#00c000' -stroke none -draw "rectangle 12,9 13,10"
button recorder -fill '#c0c0c0' -stroke black -draw "rectangle 1,4 14,11" -fill black -draw "rectangle 3,7 10,8" -fill '#e00000' -stroke none -draw "rectangle 12,9 13,10"
button discinfo -fill '#e0e0f0' -stroke '#404040' -draw "circle 7,7 7,1" -fill white -draw "circle 7,7 7,5" -fill '#0000c0' -stroke none -draw "rectangle 12,1 14,3" -draw "rectangle 12,5 14,13"
button eject -fill black -stroke none -draw "polygon 8,2 14,9 2,9" -draw "rectangle 2,11 14,13"
button write -fill '#f0f0ff' -stroke '#404040' -draw "circle 7,7 7,1" -fill white -draw "circle 7,7 7,5" -fill '#e00000' -stroke none -draw "polygon 10,8 15,8 15,13 10,13"
button explorer -fill '#ffe060' -stroke black -draw "rectangle 1,1 6,5" -draw "rectangle 8,8 14,13" -fill none -draw "polyline 3,5 3,10 8,10"
button tipwizard -fill '#ffff40' -stroke black -draw "circle 8,6 8,1" -fill '#a0a0a0' -draw "rectangle 6,11 10,14"
button about -fill '#ffffc0' -stroke black -draw "roundrectangle 1,1 14,10 3,3" -draw "polygon 4,10 7,10 3,14" -fill '#000080' -stroke none -draw "rectangle 7,3 8,4" -draw "rectangle 7,6 8,8"
button ctxhelp -fill white -stroke black -draw "polygon 1,1 1,12 4,9 6,14 8,13 6,8 10,8" -fill '#000080' -stroke none -font DejaVu-Sans-Bold -pointsize 9 -draw "text 9,9 '?'"
button tracks -fill black -stroke black -draw "line 6,2 6,11" -draw "line 6,2 11,1" -draw "ellipse 4,11 2,2 0,360" -stroke '#008000' -strokewidth 2 -draw "line 12,6 12,12" -draw "line 9,9 15,9"
button deltracks -fill black -stroke black -draw "line 6,2 6,11" -draw "line 6,2 11,1" -draw "ellipse 4,11 2,2 0,360" -stroke '#c00000' -strokewidth 2 -draw "line 9,6 15,12" -draw "line 15,6 9,12"
button trackprops -fill black -stroke black -draw "line 6,2 6,11" -draw "line 6,2 11,1" -draw "ellipse 4,11 2,2 0,360" -fill '#0000c0' -stroke none -draw "rectangle 12,3 14,4" -draw "rectangle 12,6 14,13"
button play -fill '#00a000' -stroke black -draw "polygon 4,2 13,7 4,12"
button stop -fill '#c00000' -stroke black -draw "rectangle 3,3 12,11"

strip() { # file buttons...
    out=$1; shift
    files=""
    for b in "$@"; do files="$files $T/$b.png"; done
    convert -background none $files +append -depth 8 "$out"
}
strip toolbar_edit.png new open save validate import delete props position search reader recorder discinfo eject write explorer tipwizard about ctxhelp
strip toolbar_track.png new open save validate tracks deltracks trackprops play stop reader recorder discinfo eject write explorer tipwizard about ctxhelp
convert -size 16x15 xc:none -fill '#ffffc0' -stroke black -draw "roundrectangle 1,1 14,13 3,3" -fill '#000080' -stroke none -font DejaVu-Sans-Bold -pointsize 10 -draw "text 5,11 '?'" toolbar_tip.png
# The tip bar's picture: a light bulb.
convert -size 16x15 xc:'#c0c0c0' -fill '#ffff40' -stroke black -draw "circle 8,6 8,1" -fill '#808080' -draw "rectangle 6,11 10,14" tip_bulb.bmp

# 32 x 32 icons of the CD kinds: a disc with the kind's mark.
disc() { # file extra-draw...
    out=$1; shift
    convert -size 32x32 xc:none -fill '#e8e8f8' -stroke '#505060' -draw "circle 16,16 16,2" \
        -fill '#b8c8e8' -stroke none -draw "circle 16,16 16,9" -fill white -stroke '#505060' -draw "circle 16,16 16,13" "$@" "$out"
}
disc icon_cdrom.png -fill '#0050c0' -stroke white -draw "rectangle 19,19 30,30" -fill white -stroke none -font DejaVu-Sans-Bold -pointsize 9 -draw "text 21,29 'D'"
disc icon_audio.png -fill black -stroke black -draw "line 25,17 25,27" -draw "line 25,17 30,16" -draw "ellipse 23,27 3,2 0,360"
disc icon_mixed.png -fill '#0050c0' -stroke white -draw "rectangle 17,20 24,30" -fill black -stroke black -draw "line 28,18 28,27" -draw "ellipse 27,28 2,2 0,360"
disc icon_cdplus.png -fill '#00a040' -stroke white -draw "rectangle 18,18 30,30" -fill white -stroke none -draw "rectangle 23,20 25,28" -draw "rectangle 20,23 28,25"
convert -size 32x32 xc:none -fill white -stroke black -draw "polygon 5,2 20,2 27,9 27,30 5,30" -draw "polyline 20,2 20,9 27,9" \
    -fill '#e8e8f8' -stroke '#505060' -draw "circle 16,19 16,11" -fill white -draw "circle 16,19 16,16" icon_image.png
convert -size 32x32 xc:none -fill '#e8e8f8' -stroke '#303040' -strokewidth 2 -draw "circle 16,16 16,2" \
    -fill '#e02020' -stroke none -draw "circle 16,16 16,8" -fill white -draw "circle 16,16 16,13" program.png

# Drag cursors: an arrow with one or several pages, a plus for copying.
cursor() { # file pages plus
    out=$1; pages=$2; plus=$3
    set -- -fill white -stroke black -draw "polygon 0,0 0,15 4,11 7,17 9,16 6,10 11,10"
    if [ "$pages" = 1 ]; then set -- "$@" -fill white -draw "rectangle 10,16 20,26"; fi
    if [ "$pages" = 2 ]; then set -- "$@" -fill white -draw "rectangle 13,14 23,24" -draw "rectangle 10,17 20,27"; fi
    if [ "$plus" = 1 ]; then set -- "$@" -fill black -stroke none -draw "rectangle 22,24 30,26" -draw "rectangle 25,21 27,29"; fi
    convert -size 32x32 xc:none "$@" "$out"
}
cursor cursor_move1.png 1 0
cursor cursor_copy1.png 1 1
cursor cursor_moven.png 2 0
cursor cursor_copyn.png 2 1
cursor cursor_track.png 0 0
cursor cursor_trackcopy.png 0 1

# The background of an empty main view: 324 x 324 pixels in 256 colours with a colour table.
convert -size 324x324 xc:'#c0c0c0' \
    -fill '#d8d8e8' -stroke '#606070' -strokewidth 3 -draw "circle 162,150 162,40" \
    -fill '#a8b8e0' -stroke none -draw "circle 162,150 162,75" \
    -fill '#e0e8ff' -draw "circle 162,150 162,100" \
    -fill '#c0c0c0' -stroke '#606070' -strokewidth 2 -draw "circle 162,150 162,132" \
    -fill '#202060' -stroke none -font DejaVu-Sans-Bold -pointsize 26 -gravity south -draw "text 0,40 'Vexmara Pro'" \
    -colors 256 -type Palette -compress none BMP3:background.bmp
