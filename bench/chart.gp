# Each peer's wall time relative to ours, per image, from bench/report.py's
# chart.dat (a block of image labels with the height at which bars are cut,
# then one block per series of bar position, drawn height, exempt, cut and
# label), and the version that was measured.
#   gnuplot -e "data='chart.dat'; output='benchmark.png'; version='1.3.0'" chart.gp
set terminal pngcairo size 1400,860 font ",11"
set output output
stats data using 1 nooutput
series = STATS_blocks - 1
last_x = STATS_max
stats data index 0 using 2 nooutput
clip = STATS_max
stats data index 1:series using 2 nooutput
top = STATS_max
set title sprintf("Version %s, one PNG image through one program on one core: each program's median wall time relative to ours", version)
set ylabel "time relative to ours (1 = the slower of negate and tintwrap; higher is slower)"
# Room above the tallest bar for its label.
set yrange [0:top + 1.3]
set xrange [-0.6:last_x + 0.4]
set grid ytics
set ytics 1
set mytics 2
set boxwidth 0.13  # BAR in report.py
set style fill solid 0.85 border -1
set key outside below vertical maxrows 5 left Left reverse
set xtics nomirror scale 0
set bmargin 10
set rmargin 4
colours = "#9e9e9e #d32f2f #f57c00 #1565c0 #6a1b9a #fbc02d"
# A bar's label stands above the bar and above the dashed line at 1. A bar
# cut at the top of the range shows a break, and its label the true value.
label_y(height) = height > 1 ? height : 1
plot data index 0 using 1:(NaN):xtic(strcol(3)."\n".strcol(4)) notitle, \
     for [i=1:series] data index i using 1:2 with boxes lc rgb word(colours, i) \
       title columnheader(1), \
     for [i=1:series] data index i using 1:($3 > 0 ? $2 : NaN) with boxes \
       fs transparent pattern 4 lc rgb "black" notitle, \
     NaN with boxes fs transparent pattern 4 lc rgb "black" \
       title "exempt: the peer writes a smaller form than ours may", \
     for [i=1:series] data index i using 1:($4 > 0 ? $2 - 0.6 : NaN):(0.075):(0.07) \
       with boxxyerror fs solid 1.0 noborder lc rgb "white" notitle, \
     NaN with lines lc rgb "white" title sprintf("a bar with a break is cut at %g; its label gives its value", clip), \
     1 with lines dt 2 lw 2 lc rgb "#1b5e20" title "negate and tintwrap (ours) = 1", \
     for [i=1:series] data index i using 1:(label_y($2)):5 with labels \
       rotate by 90 left offset 0,0.4 font ",9" notitle
