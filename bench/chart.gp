# Wall time per image and program from bench/report.py's chart.dat.
#   gnuplot -e "data='chart.dat'; output='benchmark.png'" chart.gp
set terminal pngcairo size 1400,700 font ",11"
set output output
set title "Negating one PNG on one core: median wall time (lower is better)"
set ylabel "seconds (log scale)"
set logscale y
set yrange [0.001:*]
set grid ytics
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set key outside right top vertical
set xtics nomirror
# negate, tintwrap, the compressor alone, then the five peers (libvips twice).
colours = "#1b5e20 #66bb6a #9e9e9e #d32f2f #f57c00 #1565c0 #64b5f6 #6a1b9a #fbc02d"
plot for [col=2:10] data using col:xtic(1) title columnheader(col) lc rgb word(colours, col - 1)
