// The base command's printing services, through the command's printer
// device.
#include "commands/command.h"
#include "printer/printer_device.h"

// A command without a document of its own prints a notice saying so.
BOOL Command::Print() {
  if (m_PrinterDevice == nullptr) return 1;
  m_PrinterDevice->CenterAlign();
  m_PrinterDevice->NewLine(1);
  m_PrinterDevice->HorizontalRule();
  m_PrinterDevice->NewLine(1);
  m_PrinterDevice->Print("Comando sem impress\xE3o");
  m_PrinterDevice->NewLine(2);
  m_PrinterDevice->HorizontalRule();
  m_PrinterDevice->NewLine(10);
  return 1;
}

void Command::BloqueiaTeclado() {
  if (m_PrinterDevice != nullptr) m_PrinterDevice->TakeKeyboardOwnership();
}

void Command::DesbloqueiaTeclado() {
  if (m_PrinterDevice != nullptr) m_PrinterDevice->ReleaseKeyboard();
}
