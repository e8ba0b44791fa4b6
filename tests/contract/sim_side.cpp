// The simulated world's side of the DOS file-service contract: drive C: is made of entries
// of the world, and the cases run inside it.
#include <string>

#include "contract/dos_contract_cases.h"
#include "platform/sim/world.h"

namespace kelvoran::contract {
namespace {

sim::World* contractWorld = nullptr;

}  // namespace

void WithContractDrive(const std::function<void()>& body) {
  sim::World world;
  contractWorld = &world;
  for (const ConnectionCase& c : kConnectionCases) {
    server::Connection& connection = world.server.connections.emplace_back();
    connection.number = c.number;
    connection.objectName = "JOE";
    connection.station.clusterNode = c.clusterNode;
    connection.station.address = c.address;
    connection.station.terminals = c.terminals;
  }
  world.currentDrive = 'C';
  world.currentDirectory = {{'C', kContractCurrentDirectory}};
  for (const char* name : kContractFolders) sim::AddDirectory(world, std::string("C:\\") + name);
  for (const ContractFile& file : kContractFiles) {
    sim::AddFile(world, std::string("C:\\") + file.path, std::string(file.bytes));
  }
  sim::RunIn(world, body);
  contractWorld = nullptr;
}

std::string StandardOutputOf(const std::function<void()>& body) {
  const std::size_t before = contractWorld->output.size();
  body();
  return contractWorld->output.substr(before);
}

}  // namespace kelvoran::contract
