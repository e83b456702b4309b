#include "app/DefaultLayout.h"

namespace vsl::core {

const char* DefaultLayout::Text()
{
    // The dock data is kept for layouts shared with docking builds; a build without docking reads
    // the window rectangles and table columns and skips the rest.
    return R"([Window][WindowOverViewport_11111111]
Pos=0,32
Size=1280,688
Collapsed=0

[Window][Documents##panel_AD001234]
Pos=0,32
Size=400,400
Collapsed=0
DockId=0x00000001,0

[Window][Block]
Pos=402,32
Size=500,400
Collapsed=0
DockId=0x00000002,0

[Window][Block Details]
Pos=0,434
Size=902,286
Collapsed=0
DockId=0x00000007,0

[Window][Block Type Map]
Pos=904,32
Size=376,688
Collapsed=0
DockId=0x00000009,0

[Window][Disk Bitmap]
Pos=904,32
Size=376,688
Collapsed=0
DockId=0x00000009,1

[Window][NDOS Map]
Pos=904,32
Size=376,688
Collapsed=0
DockId=0x00000009,2

[Window][Change Map]
Pos=1524,22
Size=376,1066
Collapsed=0
DockId=0x00000009,3

[Window][DMS Information]
Pos=0,516
Size=400,284
Collapsed=0
DockId=0x0000000A,1

[Window][Identify Disk]
Pos=0,516
Size=400,284
Collapsed=0
DockId=0x0000000A,0

[Window][###AudioPlayer]
Pos=0,0
Size=980,1035
Collapsed=0

[Table][0x6A9A5C90,6]
Column 0  Weight=2.0461 Sort=0v
Column 1  Weight=0.5208
Column 2  Weight=0.3667
Column 3  Weight=0.5155
Column 4  Weight=1.2967
Column 5  Weight=1.2542

[Table][0xBE9496E9,8]
Column 0  Weight=1.0000
Column 1  Weight=1.0000
Column 2  Weight=1.0000
Column 3  Weight=1.0000
Column 4  Weight=1.0000
Column 5  Weight=1.0000
Column 6  Weight=1.0000
Column 7  Weight=1.0000

[Docking][Data]
DockSpace       ID=0x08BD597D Window=0x1BBC0F80 Pos=0,32 Size=1280,688 Split=X
  DockNode      ID=0x00000008 Parent=0x08BD597D SizeRef=902,688 Split=Y
    DockNode    ID=0x00000006 Parent=0x00000008 SizeRef=1280,400 Split=X
      DockNode  ID=0x00000001 Parent=0x00000006 SizeRef=400,400 Selected=0xBEA19C1B
      DockNode  ID=0x00000002 Parent=0x00000006 SizeRef=500,400 CentralNode=1 Selected=0x8B16F26B
    DockNode    ID=0x00000007 Parent=0x00000008 SizeRef=1280,286 Selected=0x7C51A130
  DockNode      ID=0x00000009 Parent=0x08BD597D SizeRef=376,688 Selected=0x1D712532
DockSpace       ID=0xAD001234 Window=0xBEA19C1B Pos=0,32 Size=400,400

)";
}

}  // namespace vsl::core
