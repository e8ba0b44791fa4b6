// The host's side of the DOS file-service contract: drive C: is a folder of the test's own,
// its files made with the spelling the contract gives them.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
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
  for (const ConnectionCase& c : kConnectionCases) {
    server::Connection& connection = config.server.connections.emplace_back();
    connection.number = c.number;
    connection.objectName = "JOE";
    connection.station.clusterNode = c.clusterNode;
    connection.station.address = c.address;
    connection.station.terminals = c.terminals;
  }
  host::InstallHost(config, {});
  body();
  host::InstallHost({}, {});
}

std::string StandardOutputOf(const std::function<void()>& body) {
  // Standard output is a file of the test's own while `body` runs.
  const testing::TempFolder folder;
  folder.File("output", "");
  const std::string path = folder.Path() + "/output";
  const int file = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(file, STDOUT_FILENO);
  body();
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  ::close(file);
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace kelvoran::contract
