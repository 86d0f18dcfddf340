# Bash completion of ppm: its options and the values they take, as the table of options gives
# them (window widths, chart sizes, "=always", the chart's and the counts' file names by their
# extensions, and so on), and any file for the log. Installed as
# share/bash-completion/completions/ppm, where bash-completion loads it on first use; it needs
# nothing of bash-completion itself.

# The options, made from the table of src/app/command_line.cpp by make docs: edit the table.
_ppm_options='-o --output -w --window --size --title --xlabel --ylabel --name -q --quiet --zeros --no-markers --progress --spark --ymin --ymax --log-y --legend --restarts --envelope --start --utc --elapsed --time-format --counts --threads -h --help --version'
# Completes the value of the option $1 into COMPREPLY; false when $1
# takes no value there.
_ppm_value() {
  case $1 in
    -o | --output) _ppm_files '[pP][nN][gG]' '[sS][vV][gG]' '[pP][dD][fF]' ;;
    -w | --window) _ppm_window_width 'd h min s ms us ns' '1s 10s 1min 5min 1h 1d' ;;
    --size) _ppm_words '384x384 1200x400 1920x1080 4096x4096' ;;
    --title | --xlabel | --ylabel | --name | --ymax | --time-format) ;;
    --progress | --spark) [[ -n $after_equals ]] && _ppm_words 'always' ;;
    --ymin) _ppm_words '0' ;;
    --legend) _ppm_words 'inside outside none' ;;
    --start) _ppm_words 'epoch' ;;
    --counts) _ppm_files '[cC][sS][vV]' '[jJ][sS][oO][nN]' ;;
    --threads) _ppm_thread_counts '1 2 4 8' ;;
    *) return 1 ;;
  esac
}
# End of the options made from the table.

# The words of $1 that start with the word being completed.
_ppm_words() {
  COMPREPLY=($(compgen -W "$1" -- "$cur"))
  return 0
}

# Directories, and the files whose names end in "." and one of the patterns.
_ppm_files() {
  compopt -o filenames 2>/dev/null
  local pattern
  mapfile -t COMPREPLY < <(
    compgen -d -- "$cur"
    for pattern; do compgen -f -X "!*.$pattern" -- "$cur"; done
  )
}

# The words of $1 and the number of processors.
_ppm_thread_counts() {
  _ppm_words "$1 $(nproc 2>/dev/null)"
}

# A window width: a whole number, then one of the units of $1; the words of $2 before a number
# is typed.
_ppm_window_width() {
  local count=${cur%%[!0-9]*}
  if [[ -z $count ]]; then
    _ppm_words "$2"
    return
  fi
  local unit
  for unit in $1; do
    [[ $count$unit == "$cur"* ]] && COMPREPLY+=("$count$unit")
  done
  return 0
}

_ppm() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  # "--window=10" comes as the words "--window", "=" and "10" (or "=" alone when nothing
  # follows it yet).
  local after_equals=
  if [[ $cur == = ]]; then
    cur= after_equals=1
  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]} after_equals=1
  fi
  COMPREPLY=()

  _ppm_value "$prev" && return
  if [[ $cur == -* ]]; then
    _ppm_words "$_ppm_options"
    return
  fi
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

complete -F _ppm ppm
