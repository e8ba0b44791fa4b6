/* The floor for a run on a host with logind: a C program that does the work of kelvoran's logind
 * source through the same interfaces and nothing else. It loads libsystemd with dlopen, asks
 * sd-login for this process's session and for the sessions, and for each session its class and
 * state, and for a user's open login its user id, terminal, remote flag and host, the user's
 * name (sd_session_get_username where the library has it, else getpwuid_r) and its start
 * (sd_session_get_start_time where the library has it, else the session's Timestamp on logind's
 * bus, through the same library's sd-bus), then exits. Built and linked as the kelvoran
 * executable is. Exits 0 when every question was answered, 1 otherwise. */
#include <dlfcn.h>
#include <pwd.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

typedef int (*text_of_session)(const char*, char**);

/* A call of the library, or NULL when it has none by that name (without the cast from an
 * object pointer that ISO C does not define). */
#define BIND(call, name)                    \
  do {                                      \
    void* symbol = dlsym(library, name);    \
    memcpy(&(call), &symbol, sizeof(call)); \
  } while (0)

int main(void) {
  void* library = dlopen("libsystemd.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) return 1;
  int (*get_sessions)(char***);
  int (*pid_session)(pid_t, char**);
  text_of_session get_class, get_state, get_tty, get_remote_host, get_username;
  int (*get_uid)(const char*, uid_t*);
  int (*is_remote)(const char*);
  int (*get_start)(const char*, uint64_t*);
  int (*open_system_bus)(sd_bus**);
  int (*encode_path)(const char*, const char*, char**);
  int (*get_property)(sd_bus*, const char*, const char*, const char*, const char*, sd_bus_error*,
                      char, void*);
  void (*free_error)(sd_bus_error*);
  sd_bus* (*close_bus)(sd_bus*);
  BIND(get_sessions, "sd_get_sessions");
  BIND(pid_session, "sd_pid_get_session");
  BIND(get_class, "sd_session_get_class");
  BIND(get_state, "sd_session_get_state");
  BIND(get_uid, "sd_session_get_uid");
  BIND(get_tty, "sd_session_get_tty");
  BIND(is_remote, "sd_session_is_remote");
  BIND(get_remote_host, "sd_session_get_remote_host");
  BIND(get_username, "sd_session_get_username");
  BIND(get_start, "sd_session_get_start_time");
  BIND(open_system_bus, "sd_bus_open_system");
  BIND(encode_path, "sd_bus_path_encode");
  BIND(get_property, "sd_bus_get_property_trivial");
  BIND(free_error, "sd_bus_error_free");
  BIND(close_bus, "sd_bus_flush_close_unref");
  if (get_sessions == NULL || pid_session == NULL || get_class == NULL || get_state == NULL ||
      get_uid == NULL || get_tty == NULL || is_remote == NULL || get_remote_host == NULL) {
    return 1;
  }
  if (get_start == NULL && (open_system_bus == NULL || encode_path == NULL ||
                            get_property == NULL || free_error == NULL || close_bus == NULL)) {
    return 1;
  }
  int status = 0;
  char* own = NULL;
  if (pid_session(0, &own) >= 0) free(own);
  char** ids = NULL;
  const int count = get_sessions(&ids);
  if (count < 0) return 1;
  sd_bus* bus = NULL;
  for (int i = 0; ids != NULL && ids[i] != NULL; ++i) {
    const char* id = ids[i];
    char* class_name = NULL;
    char* state = NULL;
    int user_login = get_class(id, &class_name) >= 0 && class_name != NULL &&
                     (strcmp(class_name, "user") == 0 || strncmp(class_name, "user-", 5) == 0);
    free(class_name);
    if (user_login && get_state(id, &state) >= 0 && state != NULL &&
        (strcmp(state, "online") == 0 || strcmp(state, "active") == 0)) {
      uid_t uid = 0;
      char* tty = NULL;
      char* host = NULL;
      char* name = NULL;
      if (get_uid(id, &uid) < 0) status = 1;
      if (get_tty(id, &tty) >= 0) free(tty);
      if (is_remote(id) > 0 && get_remote_host(id, &host) >= 0) free(host);
      if (get_username != NULL && get_username(id, &name) >= 0) {
        free(name);
      } else {
        char buffer[16384];
        struct passwd entry;
        struct passwd* found = NULL;
        /* A user the name service does not know has no name: the session is passed over. */
        if (getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) != 0 || found == NULL) {
          free(state);
          free(ids[i]);
          continue;
        }
      }
      uint64_t start = 0;
      if (get_start != NULL) {
        if (get_start(id, &start) < 0) status = 1;
      } else {
        char* path = NULL;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        if ((bus == NULL && open_system_bus(&bus) < 0) ||
            encode_path("/org/freedesktop/login1/session", id, &path) < 0 ||
            get_property(bus, "org.freedesktop.login1", path, "org.freedesktop.login1.Session",
                         "Timestamp", &error, 't', &start) < 0) {
          status = 1;
        }
        free_error(&error);
        free(path);
      }
    }
    free(state);
    free(ids[i]);
  }
  free(ids);
  if (bus != NULL) close_bus(bus);
  return status;
}
