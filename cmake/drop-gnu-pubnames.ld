/* Linked into every executable of a split-debug build (cmake/CorvelBuild.cmake). GCC writes name
   tables for a debugger's index beside split debug information, and the linker would copy every
   linked library's into each program. Without a prebuilt index gdb never reads them, so they are
   dropped. INSERT keeps the linker's own layout for everything else. */
SECTIONS
{
    /DISCARD/ : { *(.debug_gnu_pubnames) *(.debug_gnu_pubtypes) }
}
INSERT AFTER .debug_info;
