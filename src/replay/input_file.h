// Identifying an input file and cutting a TDM container.
//
// GetFileType tells the inputs apart by their first four bytes:
// FILE_TYPE_MF "MFEX" (a fiscal-memory image), FILE_TYPE_TDM "<MF>",
// FILE_TYPE_TDM_NO_MF "</MF" (a TDM whose fiscal-memory part is empty),
// FILE_TYPE_MFD anything else (a journal), FILE_TYPE_ERROR when there is no
// name or the file does not open.
//
// DetectModelFromFile reads the printer model from the value of the
// "<Modelo>" element in the file's last 1,000 bytes (1,215 for a file of
// 1,216 bytes or more; a file no longer than that window is not searched)
// and stores it in g_ModeloImpressora too; DESCONHECIDO when none is found.
//
// ProcessTDMFile copies the fiscal-memory section of a TDM file (between
// "<MF>" and "</MF>", followed by one '\n') and its journal section (between
// "<MFD>" and "</MFD>", closed by the 6-byte signature sub-file
// 00 00 00 02 01 0A) into two new files, each created with mode 0600 without
// following links. Only the tag expected next is recognised, so section
// bytes that happen to spell another tag are copied as data. Returns 1 when
// the journal section was written whole, 0 otherwise (a file that does not
// open, an information footer before the first section, a write that fails,
// or a file that ends before "</MFD>"); on 0 the outputs may hold part of
// the sections and are the caller's to remove. Every file is closed on
// return.
//
// FindXmlKey and LoadXMLDadosECF read elements of the information footer in
// the last 1,000 bytes of a file (a file of 1,000 bytes or fewer has none)
// into the footer globals below, which the type-E writer uses.
#ifndef VELQARA_REPLAY_INPUT_FILE_H_
#define VELQARA_REPLAY_INPUT_FILE_H_

#include <stdio.h>

#include "journal/journal_format.h"

enum InputFileType {
  FILE_TYPE_MF = 0,
  FILE_TYPE_MFD = 1,
  FILE_TYPE_TDM = 2,
  FILE_TYPE_ERROR = 3,
  FILE_TYPE_TDM_NO_MF = 4,
};

int GetFileType(const char* strFile);
MODELO_ECF DetectModelFromFile(const char* strMemFile);
int ProcessTDMFile(const char* strTdmFile, const char* strMfFile,
                   const char* strMfdFile);

// Copies the text of the footer element `key` into value (sizeValue bytes,
// zeroed first; at most sizeValue - 1 characters and a terminator) and
// returns value; a '/' inside the text leaves a zero byte in its place.
// Returns "" (value untouched) for unusable arguments, a key longer than
// 100 characters or a file too short; value unchanged when the key is not
// found. The file's position is moved.
const char* FindXmlKey(const char* key, char* value, int sizeValue,
                       FILE* file);
// Fills g_Modelo ("Modelo"), g_Serial ("Fab"), g_Marca ("Tipo") and
// g_VersaoSB ("VersaoSB") from the file's footer (a key not found leaves its
// global as it was) and sets g_Tipo to "ECF-IF". 1 when the file opened,
// else 0.
int LoadXMLDadosECF(const char* strMfFileName);

extern char g_Modelo[30];
extern char g_Serial[30];
extern char g_Marca[30];
extern char g_VersaoSB[15];
extern char g_Tipo[15];
extern int g_ModeloImpressora;

#endif  // VELQARA_REPLAY_INPUT_FILE_H_
