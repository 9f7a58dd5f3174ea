# Plots from bench.tcl's raw figures; `out` is the folder that holds them.
set terminal pngcairo size 720,360 font ",10"
set grid
unset key

set output out.'/rss.png'
set title 'Resident memory across batches of 1,000 instant installs'
set xlabel 'batches run'
set ylabel 'VmRSS (MiB)'
set yrange [0:*]
unset key
plot out.'/rss.dat' using 1:($2/1024) with linespoints pt 7 ps 0.6

stats out.'/latency.dat' using 1 nooutput
n = STATS_records
set yrange [*:*]
set output out.'/latency.png'
set title 'UI round trips (send) during batches of 1,000 instant installs'
set xlabel 'round trip (ms)'
set ylabel 'fraction of samples at or below'
set yrange [0:1]
set logscale x
plot out.'/latency.dat' using ($1/1000):(1.0/n) smooth cumulative with lines lw 2
