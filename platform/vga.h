// The stand-in for the PC's BIOS video modes, the VGA DAC and the 320x200
// frame buffer at 0xA0000, used only while the title image shows. It keeps
// a 320x200 screen of palette indices and a 256-entry DAC of 6-bit values.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int VGA_MODE_TEXT = 0x03;      // 80x25 text: the editor's own display shows
constexpr int VGA_MODE_320X200 = 0x13;   // 320x200, 256 colours
constexpr int VGA_MODE_GRAPHICS = 0x101; // 640x480x256, entered by GrSetMode
constexpr int VGA_DAC_WRITE_INDEX = 0x3C8;
constexpr int VGA_DAC_DATA = 0x3C9;
constexpr int VGA_SCREEN_WIDTH = 320;
constexpr int VGA_SCREEN_HEIGHT = 200;
constexpr size_t VGA_SCREEN_SIZE = 64000;

extern int vgaMode;
extern uint8_t vgaScreen[VGA_SCREEN_SIZE];
extern uint8_t vgaDac[256][3];  // 0..63 each
extern bool vgaDirty;

// BIOS interrupt 0x10 with AH = 0: sets the mode in AL (0x03 or 0x13).
// Setting 0x13 clears the 320x200 screen.
void biosSetVideoMode(int mode);
// An OUT instruction to one of the DAC ports; other ports are ignored.
void outportb(int port, uint8_t value);
// Copies to the frame buffer at 0xA0000; at most 64000 bytes are taken.
void copyToVideoMemory(const uint8_t* data, size_t size);
// A DAC value 0..63 widened to 8 bits.
uint8_t vgaWiden(uint8_t v);

void vgaReset();
