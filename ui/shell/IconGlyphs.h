#pragma once
// Icon glyphs of the icon fonts merged into every interface font (Font Awesome 6 free, private use
// area), as UTF-8 text to put in front of a label.

#define ICON_VSL_LOG "\xef\x85\x9c"      // U+F15C file-lines
#define ICON_VSL_WARNING "\xef\x81\xb1"  // U+F071 triangle-exclamation
#define ICON_VSL_ERROR "\xef\x81\x97"    // U+F057 circle-xmark
#define ICON_VSL_INFO "\xef\x81\x9a"     // U+F05A circle-info
#define ICON_VSL_VIRUS "\xee\x81\xb4"    // U+E074 virus
#define ICON_VSL_FLOPPY "\xef\x83\x87"   // U+F0C7 floppy-disk
