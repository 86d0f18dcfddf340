# Bash completion of ppm: its options, the units of a window width, the usual chart sizes, the
# "=always" of --progress and --spark, and file names (PNG files and directories for the chart,
# any file for the log). Installed as
# share/bash-completion/completions/ppm, where bash-completion loads it on first use; it needs
# nothing of bash-completion itself.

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

  case $prev in
    -o | --output)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$cur"; compgen -f -X '!*.[pP][nN][gG]' -- "$cur")
      return
      ;;
    -w | --window)
      # A whole number, then its unit.
      local count=${cur%%[!0-9]*}
      if [[ -n $count ]]; then
        local unit
        for unit in ns us ms s min h d; do
          [[ $count$unit == "$cur"* ]] && COMPREPLY+=("$count$unit")
        done
      else
        COMPREPLY=($(compgen -W "1s 10s 1min 5min 1h 1d" -- "$cur"))
      fi
      return
      ;;
    --size)
      COMPREPLY=($(compgen -W "384x384 1200x400 1920x1080 4096x4096" -- "$cur"))
      return
      ;;
    --threads)
      COMPREPLY=($(compgen -W "1 2 4 8 $(nproc 2>/dev/null)" -- "$cur"))
      return
      ;;
    --title | --xlabel | --ylabel | --name)
      return  # any text
      ;;
    --progress | --spark)
      # Their value only after "=": "--spark always" names a log.
      if [[ -n $after_equals ]]; then
        COMPREPLY=($(compgen -W "always" -- "$cur"))
        return
      fi
      ;;
  esac

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "-o --output -w --window --size --title --xlabel --ylabel --name
      -q --quiet --zeros --no-markers --progress --spark --threads -h --help
      --version" -- "$cur"))
    return
  fi
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

complete -F _ppm ppm
