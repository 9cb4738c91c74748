/* Puts the printer's non-volatile section on whole pages of its own, so that
   a host can map a file over it (platform/os/nonvolatile_section.h). Added to
   the linker's default layout. */
SECTIONS
{
  velqara_nvram ALIGN(4096) : { KEEP(*(velqara_nvram)) . = ALIGN(4096); }
}
INSERT AFTER .data;
