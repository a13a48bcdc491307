// Streams of compound files (the container of ".xls" workbooks and other
// office files of the old binary kind): sectors chained by the allocation
// table, small streams in the mini stream. Every chain and size is checked
// against the file, so a damaged container raises ECompoundFileError and
// never reads outside the bytes. Used by the workbook reader (xls_sheet.cpp).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/exceptions.h"

P3_EXCEPTION_CLASS(ECompoundFileError, p3::Exception, "Compound file error")

// True when Bytes begin with the compound file signature.
bool N_IsCompoundFile(std::string_view Bytes);

// The whole stream called Name (compared without regard to Latin case) of
// the compound file in Bytes, or false when the file has no such stream.
// Raises ECompoundFileError when the container is damaged.
bool N_ReadCompoundStream(std::string_view Bytes, std::u16string_view Name, std::string& Stream);
