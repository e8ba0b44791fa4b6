// The simulated world's side of the DOS file-service contract: drive C: is made of entries
// of the world, and the cases run inside it.
#include <string>

#include "contract/dos_contract_cases.h"
#include "platform/sim/world.h"

namespace kelvoran::contract {

void WithContractDrive(const std::function<void()>& body) {
  sim::World world;
  world.currentDrive = 'C';
  world.currentDirectory = {{'C', kContractCurrentDirectory}};
  for (const char* name : kContractFolders) sim::AddDirectory(world, std::string("C:\\") + name);
  for (const ContractFile& file : kContractFiles) {
    sim::AddFile(world, std::string("C:\\") + file.path, std::string(file.bytes));
  }
  sim::RunIn(world, body);
}

}  // namespace kelvoran::contract
