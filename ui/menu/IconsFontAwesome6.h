#pragma once
// Glyphs of the Font Awesome 6 free icon fonts that the menus and the toolbar show, as UTF-8 text of
// one private-use character each. The shell merges those fonts into every interface font.

namespace vsl::ui::icons {

inline constexpr char kIconFolderOpen[] = "\xef\x81\xbc";           // U+F07C folder-open
inline constexpr char kIconClock[] = "\xef\x80\x97";                // U+F017 clock
inline constexpr char kIconCirclePlus[] = "\xef\x81\x95";           // U+F055 circle-plus
inline constexpr char kIconGears[] = "\xef\x82\x85";                // U+F085 gears
inline constexpr char kIconFloppyDisk[] = "\xef\x83\x87";           // U+F0C7 floppy-disk
inline constexpr char kIconFileExport[] = "\xef\x95\xae";           // U+F56E file-export
inline constexpr char kIconXmark[] = "\xef\x80\x8d";                // U+F00D xmark
inline constexpr char kIconPowerOff[] = "\xef\x80\x91";             // U+F011 power-off
inline constexpr char kIconFolderPlus[] = "\xef\x99\x9e";           // U+F65E folder-plus
inline constexpr char kIconPen[] = "\xef\x8c\x84";                  // U+F304 pen
inline constexpr char kIconLock[] = "\xef\x80\xa3";                 // U+F023 lock
inline constexpr char kIconTrash[] = "\xef\x87\xb8";                // U+F1F8 trash
inline constexpr char kIconEraser[] = "\xef\x84\xad";               // U+F12D eraser
inline constexpr char kIconRotateLeft[] = "\xef\x8b\xaa";           // U+F2EA rotate-left
inline constexpr char kIconMagnifyingGlass[] = "\xef\x80\x82";      // U+F002 magnifying-glass
inline constexpr char kIconChevronRight[] = "\xef\x81\x94";         // U+F054 chevron-right
inline constexpr char kIconChevronLeft[] = "\xef\x81\x93";          // U+F053 chevron-left
inline constexpr char kIconPlay[] = "\xef\x81\x8b";                 // U+F04B play
inline constexpr char kIconPause[] = "\xef\x81\x8c";                // U+F04C pause
inline constexpr char kIconStop[] = "\xef\x81\x8d";                 // U+F04D stop
inline constexpr char kIconRotateRight[] = "\xef\x80\x9e";          // U+F01E rotate-right
inline constexpr char kIconEject[] = "\xef\x81\x92";                // U+F052 eject
inline constexpr char kIconBoxArchive[] = "\xef\x86\x87";           // U+F187 box-archive
inline constexpr char kIconUpload[] = "\xef\x82\x93";               // U+F093 upload
inline constexpr char kIconForwardFast[] = "\xef\x81\x90";          // U+F050 forward-fast
inline constexpr char kIconForwardStep[] = "\xef\x81\x91";          // U+F051 forward-step
inline constexpr char kIconBackwardStep[] = "\xef\x81\x88";         // U+F048 backward-step
inline constexpr char kIconAngleRight[] = "\xef\x84\x85";           // U+F105 angle-right
inline constexpr char kIconAnglesRight[] = "\xef\x84\x81";          // U+F101 angles-right
inline constexpr char kIconAnglesLeft[] = "\xef\x84\x80";           // U+F100 angles-left
inline constexpr char kIconGamepad[] = "\xef\x84\x9b";              // U+F11B gamepad
inline constexpr char kIconMicrochip[] = "\xef\x8b\x9b";            // U+F2DB microchip
inline constexpr char kIconCode[] = "\xef\x84\xa1";                 // U+F121 code
inline constexpr char kIconEye[] = "\xef\x81\xae";                  // U+F06E eye
inline constexpr char kIconCamera[] = "\xef\x80\xb0";               // U+F030 camera
inline constexpr char kIconCopy[] = "\xef\x83\x85";                 // U+F0C5 copy
inline constexpr char kIconImage[] = "\xef\x80\xbe";                // U+F03E image
inline constexpr char kIconFilm[] = "\xef\x80\x88";                 // U+F008 film
inline constexpr char kIconFileLines[] = "\xef\x85\x9c";            // U+F15C file-lines
inline constexpr char kIconCheck[] = "\xef\x80\x8c";                // U+F00C check
inline constexpr char kIconMap[] = "\xef\x89\xb9";                  // U+F279 map
inline constexpr char kIconScrewdriverWrench[] = "\xef\x9f\x99";    // U+F7D9 screwdriver-wrench
inline constexpr char kIconCodeCompare[] = "\xee\x84\xba";          // U+E13A code-compare
inline constexpr char kIconMemory[] = "\xef\x94\xb8";               // U+F538 memory
inline constexpr char kIconSliders[] = "\xef\x87\x9e";              // U+F1DE sliders
inline constexpr char kIconDesktop[] = "\xef\x8e\x90";              // U+F390 desktop
inline constexpr char kIconVolumeHigh[] = "\xef\x80\xa8";           // U+F028 volume-high
inline constexpr char kIconFont[] = "\xef\x80\xb1";                 // U+F031 font
inline constexpr char kIconPlus[] = "\xef\x81\xa7";                 // U+F067 plus
inline constexpr char kIconMinus[] = "\xef\x81\xa8";                // U+F068 minus
inline constexpr char kIconWindowMaximize[] = "\xef\x8b\x90";       // U+F2D0 window-maximize
inline constexpr char kIconTableList[] = "\xef\x80\x8b";            // U+F00B table-list
inline constexpr char kIconBookOpen[] = "\xef\x94\x98";             // U+F518 book-open
inline constexpr char kIconCircleQuestion[] = "\xef\x81\x99";       // U+F059 circle-question
inline constexpr char kIconGlobe[] = "\xef\x82\xac";                // U+F0AC globe
inline constexpr char kIconCircleInfo[] = "\xef\x81\x9a";           // U+F05A circle-info
inline constexpr char kIconTriangleExclamation[] = "\xef\x81\xb1";  // U+F071 triangle-exclamation
inline constexpr char kIconTag[] = "\xef\x80\xab";                  // U+F02B tag
inline constexpr char kIconCompactDisc[] = "\xef\x94\x9f";          // U+F51F compact-disc

}  // namespace vsl::ui::icons
