#!/usr/bin/env bash
# Writes the seeds of the site-file target that sit at its bounds, which are too large to keep in
# the repository: the office site padded with comment lines to exactly 1 MiB (the most a site
# file may hold) and to one byte more, and files with exactly the most values a site file may
# hold (16,384: the table name, the key and 16,382 array elements) and with one more.
#   site_file_seeds.sh FOLDER
set -eu  # no pipefail: `yes` ends by SIGPIPE when `head` has enough
folder=$1
here=$(dirname "$0")
mkdir -p "$folder"
size_bound=$((1024 * 1024))

# The office site, then comment lines of 99 characters and a line end, then one last comment
# line that makes up the rest.
padded() {  # BYTES FILE
  local bytes=$1 file=$2 line
  line="#$(printf '%098d' 0)"
  {
    cat "$here/corpus/site_file/office.toml"
    yes "$line" | head -c $(((bytes - $(wc -c <"$here/corpus/site_file/office.toml")) / 100 * 100))
  } >"$file"
  local rest=$((bytes - $(wc -c <"$file")))
  if [ "$rest" -gt 0 ]; then
    { printf '#'; head -c $((rest - 1)) /dev/zero | tr '\0' 'x'; } >>"$file"
  fi
}
padded "$size_bound" "$folder/size_at_bound.toml"
padded $((size_bound + 1)) "$folder/size_past_bound.toml"

values() {  # ELEMENTS FILE
  { printf '[dos]\npath = ['; yes '0,' | head -n $(($1 - 1)) | tr -d '\n'; printf '0]\n'; } >"$2"
}
values 16382 "$folder/values_at_bound.toml"
values 16383 "$folder/values_past_bound.toml"
