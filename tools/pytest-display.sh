#!/usr/bin/env bash
# Runs the test suite (or the test paths among the arguments, which are all
# passed on to pytest) under a virtual display, against the build the
# environment names (OXU_ATS_BUILD_DIR, else build/).
set -euo pipefail
cd "$(dirname "$0")/.."

# pytest's options that take a value, given in the next argument unless it is
# attached (-kEXPR, --tb=short); that argument is the option's, never a test
# path, even when it names a file (-k build, -p name, --rootdir .).
value_options=" -k -m -r -c -W -p -o --pythonwarnings --override-ini --pdbcls --capture
  --cache-show --lfnf --last-failed-no-failures --durations --durations-min --verbosity --tb
  --show-capture --color --code-highlight --pastebin --junitxml --junit-xml --junitprefix
  --junit-prefix --maxfail --rootdir --ignore --ignore-glob --deselect --confcutdir --import-mode
  --doctest-report --doctest-glob --basetemp --debug --assert --log-level --log-format
  --log-date-format --log-cli-level --log-cli-format --log-cli-date-format --log-file
  --log-file-level --log-file-format --log-file-date-format --log-auto-indent "
value_options=${value_options//$'\n'/ }
short_with_value=kmrcWpo

targets=(tests)
value_next=false
options_end=false
for a in "$@"; do
  # An option's value never begins with "-": such an argument is an option.
  if $value_next && [[ $a != -* ]]; then value_next=false; continue; fi
  value_next=false
  if ! $options_end; then
    case $a in
      --) options_end=true; continue ;;
      --*=*) continue ;;
      --*) [[ $value_options == *" $a "* ]] && value_next=true; continue ;;
      -?*)
        # A cluster of short options (-xk): the first that takes a value
        # takes the rest of the cluster, or the next argument.
        cluster=${a#-}
        while [[ -n $cluster ]]; do
          letter=${cluster:0:1}
          cluster=${cluster:1}
          if [[ $short_with_value == *"$letter"* ]]; then
            [[ -z $cluster ]] && value_next=true
            break
          fi
        done
        continue ;;
    esac
  fi
  if [[ -e ${a%%::*} ]]; then targets=(); break; fi
done
# -noreset: the server would otherwise reset when its first client leaves
# and refuse the tests' child processes meanwhile.
exec xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
  /usr/bin/python3 -m pytest "${targets[@]}" -q -p no:cacheprovider "$@"
