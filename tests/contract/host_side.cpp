// The host's side of the DOS file-service contract: drive C: is a folder of the test's own,
// its files made with the spelling the contract gives them.
#include <string>

#include "contract/dos_contract_cases.h"
#include "host/temp_folder.h"
#include "platform/host/services/host_state.h"

namespace kelvoran::contract {
namespace {

std::string HostRelative(const char* dosPath) {
  std::string path(dosPath);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

}  // namespace

void WithContractDrive(const std::function<void()>& body) {
  const testing::TempFolder folder;
  for (const char* name : kContractFolders) folder.Folder(HostRelative(name));
  for (const ContractFile& file : kContractFiles) folder.File(HostRelative(file.path), file.bytes);
  host::HostConfig config;
  config.drives = {{'C', folder.Path()}};
  config.currentDrive = 'C';
  config.currentDirectory = {{'C', kContractCurrentDirectory}};
  host::InstallHost(config, {});
  body();
  host::InstallHost({}, {});
}

}  // namespace kelvoran::contract
