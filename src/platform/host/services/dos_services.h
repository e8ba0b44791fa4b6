// The host's own implementations of the platform calls, as dos.h, console.h and shell.h
// declare them. The platform calls themselves (traced_services.cpp) pass each call on to these,
// and write it on the trace when --trace is on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos.h"

namespace kelvoran::host::untraced {

/// As kelvoran::CommandWordCount.
int CommandWordCount();
/// As kelvoran::CommandWord.
std::string CommandWord(int position);
/// As kelvoran::ProgramPath.
std::string ProgramPath();
/// As kelvoran::EnvironmentValue.
std::string EnvironmentValue(std::string_view name);
/// As kelvoran::DosVersion.
DosVersionNumber DosVersion();
/// As kelvoran::CountryUpperCase.
bool CountryUpperCase(UpperCaseRoutine& routine);
/// As kelvoran::FileAttributes.
DosError FileAttributes(std::string_view name, std::uint8_t& attributes);
/// As kelvoran::ExpandFileName.
std::string ExpandFileName(std::string_view name);
/// Whether OpenFile with this access-and-sharing byte takes the whole-file read lock that keeps
/// writers out: the sharing modes that deny others write access (deny write, deny all).
bool TakesReadLock(std::uint8_t accessAndSharing);
/// As kelvoran::OpenFile.
DosError OpenFile(std::string_view name, std::uint8_t accessAndSharing, std::uint16_t& handle);
/// As kelvoran::ReadFile.
DosError ReadFile(std::uint16_t handle, std::uint8_t* buffer, std::uint16_t count,
                  std::uint16_t& bytesRead);
/// As kelvoran::CloseFile.
DosError CloseFile(std::uint16_t handle);
/// As kelvoran::WriteStandardOutput.
DosError WriteStandardOutput(std::string_view bytes, std::size_t& written);
/// As kelvoran::EndProcess.
[[noreturn]] void EndProcess(std::uint8_t status);

/// As kelvoran::KeyWaiting.
bool KeyWaiting();
/// As kelvoran::AwaitKey.
void AwaitKey();
/// As kelvoran::TakeKeyCode.
std::uint8_t TakeKeyCode();
/// As kelvoran::ClearScreen.
void ClearScreen();
/// As kelvoran::ShowBreakEcho.
void ShowBreakEcho();
/// As kelvoran::DelayMilliseconds.
void DelayMilliseconds(std::uint16_t ms);

/// As kelvoran::CallShell.
std::uint8_t CallShell(std::uint8_t function, std::span<const std::uint8_t> request,
                       std::span<std::uint8_t> reply);

}  // namespace kelvoran::host::untraced
