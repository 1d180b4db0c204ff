#!/bin/sh
# Stands in for a second reader that "open_new_window" starts: it notes the book it was given.
printf '%s\n' "$1" >> "$(dirname "$0")/new_windows.txt"
