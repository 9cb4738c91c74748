// Decoding of the journal's command records into command frames, shared by
// the library's retriever of a downloaded journal (replay/) and the
// printer's readers of its own journal volume.
//
// A record split by journal/journal_record.h gives its body; the body of a
// command record is a logged command (version, control bytes, parameters,
// checksum), and that of a compact sale-item record (types 17 and 18) is
// rebuilt into the logged command of the full sale-item frame. Times,
// signature and free space stay in the JournalRecord: each reader keeps them
// its own way.
//
// Every function reads only inside the lengths it is given and writes only
// inside the capacity it is given; a body that does not fit is refused.
// Nothing here allocates or keeps state: any thread may call it.

#ifndef VELQARA_COMMAND_RECORDS_COMMAND_RECORD_H_
#define VELQARA_COMMAND_RECORDS_COMMAND_RECORD_H_

#include <stdint.h>

#include "commands/command_data.h"
#include "journal/journal_record.h"

class ComponentLogger;

namespace velqara {

// Gives component the text of a snapshot record (type 4, or 11 inflated)
// in a buffer of exactly its length: 1; 0 for another type or when no
// buffer can be had.
int TakeSnapshotText(const JournalRecord& record, ComponentLogger* component);

// Copies a record's signature into signature (32 bytes, cleared by the
// caller) and, for types 6 and 13, its free space into *free_space.
void KeepSignatureAndFreeSpace(const JournalRecord& record, char* signature,
                               uint32_t* free_space);

// Results of DecodeCommandRecord, as the readers report them.
enum CommandRecordResult {
  kCommandDecoded = 0,
  kCommandRecordBad = -2,        // no command, or its fields do not fit
  kCommandRebuildFailed = -3,    // a compact item that cannot be rebuilt
  kCommandItemChecksumWrong = -4 // a type-17 item whose checksum is wrong
};

// True for the types that carry a logged command or a compact item.
bool IsCommandRecordType(uint8_t type);

// Decodes the command of a record into frame (which the caller has
// cleared) and its layout version into *version. item_buffer (of
// item_capacity bytes, at least kItemRebuildBufferSize; null fails a compact
// item) receives the rebuilt payload of a compact item; the frame's checksum
// is then computed. One of
// CommandRecordResult.
int DecodeCommandRecord(const JournalRecord& record, uint8_t* item_buffer,
                        uint32_t item_capacity, CommandDataFisco* frame,
                        uint8_t* version);

// Copies the control bytes of a command record that is not a compact item
// into ctrl (host_frame::kControlBytes bytes), decoding nothing else: the
// bytes DecodeCommandRecord would give the frame. False for a compact item and
// for a record DecodeCommandRecord refuses.
bool CommandRecordControlBytes(const JournalRecord& record, uint8_t* ctrl);

// Decodes a logged command (version, control bytes, parameters and, with
// with_checksum, the checksum byte) into frame and *version; false when it
// does not fit length or its LEN is above 1024.
bool DecodeCommandPayload(const uint8_t* body, uint32_t length,
                          bool with_checksum, CommandDataFisco* frame,
                          uint8_t* version);

// 1 when the last byte of a compact-item payload equals the 8-bit sum of
// bytes 2 to length - 2; 0 otherwise, for null or for a payload too short
// to hold a frame.
int VerifyLogItemCheckSum(const uint8_t* payload, uint32_t length);

// Rebuilds a compact-item payload whose quantity takes at most
// quantity_bytes into an ordinary sale-item payload in out: version, control
// bytes with LEN set to the text's length, the text
// "code|description|taxNN|unit|quantity|qd|value|vd|calc|" (no checksum
// byte). The bytes written, or -1 for null, a field running past the body
// (the bytes before the checksum), a description above 233 characters, or a
// capacity below kItemRebuildBufferSize.
int RebuildCompactItem(const uint8_t* payload, uint32_t length,
                       uint32_t quantity_bytes, uint8_t* out,
                       uint32_t capacity);

// The tax kind letters (bits 7-5) and the index (bits 4-0) of a tax byte.
SSitTributaria DecodeTaxByte(uint8_t tax_byte);
// Splits a decimals byte into item type (bit 7), 'T' or 'A' (bit 6),
// quantity decimals (bits 5-3) and value decimals (bits 2-0); null outputs
// are skipped.
void DecodeDecimalsByte(uint8_t decimals, int* item_type, char* calculation,
                        int* quantity_decimals, int* value_decimals);

}  // namespace velqara

#endif  // VELQARA_COMMAND_RECORDS_COMMAND_RECORD_H_
