# The job count of scripts/test and scripts/play, sourced by both: `-j N` or `-jN` anywhere
# among the arguments (default: the number of cores). ho_parse_jobs "$@" sets HO_JOBS and puts
# the other arguments into HO_ARGS; a bad count is one line and status 2.
ho_parse_jobs() {
    HO_JOBS=$(nproc)
    HO_ARGS=()
    local value
    while [ $# -gt 0 ]; do
        case $1 in
            -j)
                if [ $# -lt 2 ]; then
                    echo "$(basename "$0"): -j needs a number of jobs" >&2
                    return 2
                fi
                value=$2
                shift 2
                ;;
            -j*)
                value=${1#-j}
                shift
                ;;
            *)
                HO_ARGS+=("$1")
                shift
                continue
                ;;
        esac
        if ! [[ $value =~ ^[1-9][0-9]{0,3}$ ]]; then
            echo "$(basename "$0"): -j takes a number of jobs from 1 to 9999, not \"$value\"" >&2
            return 2
        fi
        HO_JOBS=$value
    done
}
