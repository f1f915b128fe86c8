import com.kel.tolvane.fabric_management.pmgrs.common.LinkData;
import com.kel.tolvane.fabric_management.pmgrs.common.LinkData_kstat;
import com.kel.tolvane.fabric_management.pmgrs.common.NetMember;
import com.kel.tolvane.fabric_management.pmgrs.common.Route;
import com.kel.tolvane.fabric_management.pmgrs.common.RoutingData;
import com.kel.tolvane.fabric_management.pmgrs.common.RoutingPolicy;
import com.kel.tolvane.fabric_management.pmgrs.common.RsmConfiguration;
import com.kel.tolvane.fabric_management.pmgrs.common.RsmController;
import com.kel.tolvane.fabric_management.pmgrs.common.StripeGroup;
import com.kel.tolvane.fabric_management.pmgrs.common.TCIData;
import com.kel.tolvane.fabric_management.tvrsmp.DIVizira;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardCopyOption;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import java.util.Random;

/**
 * Measures what one call of DIVizira costs against the size of what it carries, beside the
 * cost of a plain Java deep copy of the same object tree in the same run:
 * initialRsmController and getConfigData over 10 to 10,000 members (and 4 to 64 TCIs),
 * getLinks() over 100 to 100,000 links, getLinks(-1, 0) over 4 to 64 TCIs. The first three
 * are also timed against their floor (DiviziraFloor: the same JNI calls uncached and the same
 * log lines, at the least the design lets them cost), alone and through the stand-ins (with
 * the stand-ins' calls the method makes); the ratio printed is (library - stand-in) / floor,
 * the stand-in's share being the difference of the two floors. The operations of a case
 * are timed in alternate rounds, warm-up rounds first; the median and the minimum are
 * printed, with their growth per step in size, which must stay linear: a step above
 * LINEAR_SLACK times the size factor is marked and listed at the end.
 *
 * Needs TRSMCONF_DIR (an empty store folder) and ZEZODED_FABRIC (a path the harness writes
 * the generated fabric file to). System properties:
 *   divizira.bench.out      file the report goes to (default: standard output), so that the
 *                           library's own output on standard output stays apart;
 *   divizira.bench.seconds  measuring time aimed at per operation of a case (default 0.6);
 *   divizira.bench.quick    "true": the two smaller sizes of each sweep only.
 */
public final class DiviziraBench {
    /** Controller id the configuration cases write, read and delete. */
    private static final int CONTROLLER = 0;
    /** A 10x (or 4x) larger input may cost at most this much more than linear. */
    private static final double LINEAR_SLACK = 1.05;
    private static final int MIN_WARMUP = 3;
    private static final int MIN_MEASURED = 7;
    private static final int MAX_MEASURED = 2000;
    /** A batchable sample runs the operation often enough to last about this long. */
    private static final long BATCH_NANOS = 50_000;
    /** Seed of the order of the operations in each round (fixed, so runs are alike). */
    private static final long ROUND_ORDER_SEED = 12;
    /** Links of each TCI in the getLinks(-1, 0) sweep. */
    private static final int LINKS_PER_TCI = 250;

    private static PrintStream out = System.out;
    private static double secondsPerOperation = 0.6;
    private static final List<String> superlinear = new ArrayList<>();
    private static final List<String> unavailable = new ArrayList<>();
    private static final List<String> floorSummary = new ArrayList<>();

    /** Keeps results alive so the JIT cannot drop the work that made them. */
    private static volatile Object sink;

    private DiviziraBench() {
    }

    interface Op {
        void run() throws Exception;
    }

    /** Median and minimum of the measured samples, in nanoseconds per operation. */
    static final class Stats {
        final int iterations;
        final double median;
        final double min;
        /** The samples in the order of the rounds that took them. */
        final double[] rounds;

        Stats(int iterations, double median, double min, double[] rounds) {
            this.iterations = iterations;
            this.median = median;
            this.min = min;
            this.rounds = rounds;
        }
    }

    /** The q-quantile of sorted values, interpolated between neighbours. */
    static double quantile(double[] sorted, double q) {
        double at = q * (sorted.length - 1);
        int i = (int) Math.floor(at);
        int j = Math.min(i + 1, sorted.length - 1);
        return sorted[i] + (sorted[j] - sorted[i]) * (at - i);
    }

    static double median(double[] values) {
        double[] s = values.clone();
        Arrays.sort(s);
        int n = s.length;
        return n % 2 == 1 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
    }

    public static void main(String[] args) throws Exception {
        try {
            run();
        } catch (Throwable t) {
            // Standard error carries the library's log, so the failure goes to the report.
            out.println("DiviziraBench failed:");
            t.printStackTrace(out);
            out.flush();
            System.exit(1);
        }
    }

    private static void run() throws Exception {
        String outPath = System.getProperty("divizira.bench.out");
        if (outPath != null && !outPath.isEmpty()) {
            // Appending: reopening the script's standard output must not cut what it wrote before.
            out = new PrintStream(new FileOutputStream(outPath, true), true, "UTF-8");
        }
        secondsPerOperation = Double.parseDouble(System.getProperty("divizira.bench.seconds", "0.6"));
        boolean quick = Boolean.parseBoolean(System.getProperty("divizira.bench.quick", "false"));
        String fabric = System.getenv("ZEZODED_FABRIC");
        if (System.getenv("TRSMCONF_DIR") == null || fabric == null) {
            System.err.println("DiviziraBench: set TRSMCONF_DIR and ZEZODED_FABRIC (scripts/bench.sh does)");
            System.exit(2);
        }

        int[] members = quick ? new int[] {10, 100} : new int[] {10, 100, 1_000, 10_000};
        int[] tcis = quick ? new int[] {4, 16} : new int[] {4, 16, 64};
        int[] links = quick ? new int[] {100, 1_000} : new int[] {100, 1_000, 10_000, 100_000};

        out.println("libdivizira " + DIVizira.version() + ", " + System.getProperty("java.vm.name") + " "
                + System.getProperty("java.version") + ", " + Runtime.getRuntime().availableProcessors()
                + " processors, " + Math.round(secondsPerOperation * 1000)
                + " ms of measuring aimed at per operation of a case");
        out.println("times per call: median (min) over the measured iterations; ratio = library median / "
                + "Java deep-copy median");
        out.println("floor x = median over the rounds of (library - stand-in) / floor; stand-in = (floor through the"
                + " stand-ins) - floor, of the same round; x quartiles: the first and third quartile of those ratios");

        long start = System.nanoTime();
        warmUpCopies();
        Stats line = guarded("logMessage", () -> measure(() -> DIVizira.logMessage("DiviziraBench: one line\n"),
                null, true));
        if (line != null) {
            out.printf(Locale.ROOT, "%none log line (DIVizira.logMessage, to where standard error goes): median %.2f us,"
                    + " min %.2f us%n", line.median / 1e3, line.min / 1e3);
        }
        configurationSweep("members", members, n -> configuration(n, 4), "member");
        configurationSweep("TCIs (100 members)", tcis, n -> configuration(100, n), "TCI");
        linkSweep(links, fabric);
        tciLinkSweep(tcis, fabric);
        out.printf(Locale.ROOT, "%nwhole run: %.1f s%n", (System.nanoTime() - start) / 1e9);
        out.println("against the floor at the largest size: " + String.join("; ", floorSummary));
        if (!unavailable.isEmpty()) {
            out.println("NOT MEASURED (the library refused): " + String.join("; ", unavailable));
        }
        if (superlinear.isEmpty()) {
            out.println("growth: linear in every sweep" + (unavailable.isEmpty() ? "" : " over the sizes measured")
                    + " (each step within " + LINEAR_SLACK + " x the size factor)");
        } else {
            out.println("GROWTH ABOVE LINEAR (more than " + LINEAR_SLACK + " x the size factor):");
            for (String step : superlinear) {
                out.println("  " + step);
            }
        }
        out.flush();
    }

    /** Lets the JIT settle on the deep copies before any of them is measured. */
    private static void warmUpCopies() {
        RsmConfiguration cfg = configuration(1_000, 16);
        LinkData_kstat[] links = new LinkData_kstat[10_000];
        for (int i = 0; i < links.length; i++) {
            links[i] = new LinkData_kstat(0, i % 4, i, i % 256, i % 16, i % 4, i % 4, 1);
        }
        long end = System.nanoTime() + 1_000_000_000L;
        while (System.nanoTime() < end) {
            sink = copy(cfg);
            sink = copy(links);
        }
    }

    interface Generator {
        RsmConfiguration make(int size);
    }

    /**
     * initialRsmController (deleteRsmController after each, untimed) and getConfigData over
     * configurations of the given sizes, each beside a deep copy of the same tree.
     */
    private static void configurationSweep(String axis, int[] sizes, Generator gen, String unit)
            throws Exception {
        Row[] initial = new Row[sizes.length];
        Row[] query = new Row[sizes.length];
        for (int i = 0; i < sizes.length; i++) {
            RsmConfiguration cfg = gen.make(sizes[i]);
            String what = sizes[i] + " " + unit + "s";
            deleteQuietly();
            // The records of the tree as the store gives them back: what the floor builds
            // from when reading, and what the store's share of writing writes.
            boolean prepared = attempt("writing " + what, () -> DIVizira.initialRsmController(CONTROLLER, cfg))
                    && DiviziraFloor.prepareRead(CONTROLLER);
            deleteQuietly();
            if (!prepared) {
                initial[i] = new Row(sizes[i], null, null, null, null);
                query[i] = initial[i];
                continue;
            }
            Stats[] w = guarded("initialRsmController " + what, () -> interleaved(
                    new Timed(() -> DIVizira.initialRsmController(CONTROLLER, cfg), DiviziraBench::deleteQuietly,
                            false),
                    new Timed(() -> DiviziraFloor.write(cfg), null, false),
                    new Timed(() -> DiviziraFloor.writeThroughStore(cfg), DiviziraBench::deleteQuietly, false),
                    new Timed(() -> sink = copy(cfg), null, true)));
            initial[i] = floored(sizes[i], w);

            Stats[] r = null;
            if (attempt("writing " + what + " for getConfigData",
                    () -> DIVizira.initialRsmController(CONTROLLER, cfg))) {
                RsmConfiguration back = read("getConfigData " + what);
                if (back != null) {
                    check(back.controller.members.length == cfg.controller.members.length
                            && back.controller.routing.tcis.length == cfg.controller.routing.tcis.length,
                            "getConfigData gave back another tree than was written");
                    RsmConfiguration floorBack = DiviziraFloor.read();
                    check(floorBack.controller.members.length == cfg.controller.members.length,
                            "the floor built another tree than was written");
                    r = guarded("getConfigData " + what, () -> interleaved(
                            new Timed(() -> sink = DIVizira.getConfigData(CONTROLLER), null, true),
                            new Timed(() -> sink = DiviziraFloor.read(), null, true),
                            new Timed(() -> sink = DiviziraFloor.readThroughStore(CONTROLLER), null, true),
                            new Timed(() -> sink = copy(back), null, true)));
                }
                deleteQuietly();
            }
            query[i] = floored(sizes[i], r);
        }
        print("initialRsmController over " + axis + " (then deleteRsmController, untimed)", unit, initial);
        print("getConfigData over " + axis, unit, query);
    }

    /** getLinks() over fabrics of the given numbers of links, beside a deep copy of the result. */
    private static void linkSweep(int[] sizes, String fabric) throws Exception {
        Row[] rows = new Row[sizes.length];
        for (int i = 0; i < sizes.length; i++) {
            int n = sizes[i];
            rows[i] = new Row(n, null, null, null, null);
            try {
                FabricFile.write(fabric, n, FabricFile.VIAS);
            } catch (IOException e) {
                unavailable.add("fabric file of " + n + " links: " + e.getMessage());
                continue;
            }
            LinkData_kstat[] first = allLinks();
            if (first == null || first.length != n || DiviziraFloor.prepareLinks() != n) {
                unavailable.add("getLinks() over " + n + " links gave "
                        + (first == null ? "null or an exception" : first.length + " links"));
                continue;
            }
            check(DiviziraFloor.links().length == n, "the floor built another number of links");
            Stats[] s = guarded("getLinks() " + n + " links", () -> interleaved(
                    new Timed(() -> sink = DIVizira.getLinks(), null, true),
                    new Timed(() -> sink = DiviziraFloor.links(), null, true),
                    new Timed(() -> sink = DiviziraFloor.linksThroughStandIn(), null, true),
                    new Timed(() -> sink = copy(first), null, true)));
            rows[i] = floored(n, s);
        }
        print("getLinks() over links (4 TCIs)", "link", rows);
    }

    /**
     * getLinks(-1, 0) over fabrics of 4, 16 and 64 TCIs with LINKS_PER_TCI links each: the
     * library asks the statistics library once per TCI and joins the arrays.
     */
    private static void tciLinkSweep(int[] tcis, String fabric) throws Exception {
        Row[] rows = new Row[tcis.length];
        for (int i = 0; i < tcis.length; i++) {
            int n = tcis[i] * LINKS_PER_TCI;
            rows[i] = new Row(n, null, null, null, null);
            try {
                FabricFile.write(fabric, n, tcis[i]);
            } catch (IOException e) {
                unavailable.add("fabric file of " + tcis[i] + " TCIs: " + e.getMessage());
                continue;
            }
            LinkData_kstat[] first = controllerLinks();
            if (first == null || first.length != n) {
                unavailable.add("getLinks(-1, 0) over " + tcis[i] + " TCIs gave "
                        + (first == null ? "null or an exception" : first.length + " links"));
                continue;
            }
            Stats copy = measure(() -> sink = copy(first), null, true);
            rows[i] = new Row(n, guarded("getLinks(-1, 0) " + tcis[i] + " TCIs",
                    () -> measure(() -> sink = DIVizira.getLinks(-1, 0), null, true)), copy, null, null);
        }
        print("getLinks(-1, 0) over " + tcis[0] + " to " + tcis[tcis.length - 1] + " TCIs of " + LINKS_PER_TCI
                + " links each (1 + TCIs calls into the stand-in)", "link", rows);
    }

    private static LinkData_kstat[] controllerLinks() {
        try {
            return DIVizira.getLinks(-1, 0);
        } catch (Exception e) {
            return null;
        }
    }

    interface Measurement<T> {
        T get() throws Exception;
    }

    /** Runs a measurement; a library failure is recorded and the case left out. */
    private static <T> T guarded(String what, Measurement<T> m) {
        try {
            return m.get();
        } catch (Exception e) {
            String msg = e.getMessage() == null ? e.toString() : e.getMessage().trim();
            unavailable.add(what + ": " + msg);
            return null;
        }
    }

    /** Runs a setup step; a library failure is recorded and false returned. */
    private static boolean attempt(String what, Op op) {
        return guarded(what, () -> {
            op.run();
            return new Stats(0, 0, 0, new double[0]);
        }) != null;
    }

    private static RsmConfiguration read(String what) {
        try {
            return DIVizira.getConfigData(CONTROLLER);
        } catch (Exception e) {
            unavailable.add(what + ": " + (e.getMessage() == null ? e.toString() : e.getMessage().trim()));
            return null;
        }
    }

    private static LinkData_kstat[] allLinks() {
        try {
            return DIVizira.getLinks();
        } catch (Exception e) {
            return null;
        }
    }

    private static void deleteQuietly() {
        try {
            DIVizira.deleteRsmController(CONTROLLER);
        } catch (Exception e) {
            // nothing stored: nothing to delete
        }
    }

    private static void check(boolean ok, String what) {
        if (!ok) {
            throw new IllegalStateException(what);
        }
    }

    /** An operation of a case; {@code after} runs untimed after each run of it. */
    static final class Timed {
        final Op op;
        final Op after;
        final boolean batchable;

        Timed(Op op, Op after, boolean batchable) {
            this.op = op;
            this.after = after;
            this.batchable = batchable;
        }

        /** Runs the operation n times; the time of the runs alone, in nanoseconds. */
        long run(int n) throws Exception {
            long t0 = System.nanoTime();
            for (int k = 0; k < n; k++) {
                op.run();
            }
            long t = System.nanoTime() - t0;
            if (after != null) {
                after.run();
            }
            return t;
        }
    }

    /** One operation measured alone. */
    private static Stats measure(Op op, Op after, boolean batchable) throws Exception {
        return interleaved(new Timed(op, after, batchable))[0];
    }

    /**
     * Times the operations in alternate rounds, each round one sample of each, so
     * that they share whatever the machine does meanwhile: warm-up rounds first, then
     * measured rounds until the time aimed at per operation has passed (at least
     * MIN_MEASURED, at most MAX_MEASURED). A batchable operation runs several times per
     * sample when one run is too short to time well.
     */
    private static Stats[] interleaved(Timed... ops) throws Exception {
        long warmEnd = System.nanoTime() + (long) (secondsPerOperation * 0.4e9 * ops.length);
        long[] single = new long[ops.length];
        Arrays.fill(single, Long.MAX_VALUE);
        for (int i = 0; i < MIN_WARMUP || (System.nanoTime() < warmEnd && i < MAX_MEASURED); i++) {
            for (int k = 0; k < ops.length; k++) {
                single[k] = Math.min(single[k], ops[k].run(1));
            }
        }
        int[] batch = new int[ops.length];
        for (int k = 0; k < ops.length; k++) {
            batch[k] = ops[k].batchable ? (int) Math.max(1, Math.min(10_000, BATCH_NANOS / Math.max(1, single[k]))) : 1;
        }
        double[][] samples = new double[ops.length][MAX_MEASURED];
        int n = 0;
        long end = System.nanoTime() + (long) (secondsPerOperation * 1e9 * ops.length);
        // Each round in an order of its own: the Java objects the operations make bring a
        // collection every so many runs, which a fixed order would land on the same
        // operation in nearly every round.
        Random order = new Random(ROUND_ORDER_SEED);
        int[] turn = new int[ops.length];
        for (int k = 0; k < ops.length; k++) {
            turn[k] = k;
        }
        while (n < MIN_MEASURED || (n < MAX_MEASURED && System.nanoTime() < end)) {
            for (int i = ops.length - 1; i > 0; i--) {
                int j = order.nextInt(i + 1);
                int t = turn[i];
                turn[i] = turn[j];
                turn[j] = t;
            }
            for (int k : turn) {
                samples[k][n] = (double) ops[k].run(batch[k]) / batch[k];
            }
            n++;
        }
        Stats[] stats = new Stats[ops.length];
        for (int k = 0; k < ops.length; k++) {
            double[] s = Arrays.copyOf(samples[k], n);
            stats[k] = new Stats(n, median(s), Arrays.stream(s).min().getAsDouble(), s);
        }
        return stats;
    }

    /**
     * One size of a sweep: the library's figures, the deep copy's, the floor's alone and the
     * floor's through the stand-ins (the floor with the stand-ins' calls the method makes).
     */
    static final class Row {
        final int size;
        final Stats lib;
        final Stats copy;
        final Stats floor;
        final Stats through;

        Row(int size, Stats lib, Stats copy, Stats floor, Stats through) {
            this.size = size;
            this.lib = lib;
            this.copy = copy;
            this.floor = floor;
            this.through = through;
        }

        /** The stand-ins' share, as taken within the call: median over the rounds of through - floor. */
        double standIn() {
            double[] share = new double[through.rounds.length];
            for (int k = 0; k < share.length; k++) {
                share[k] = through.rounds[k] - floor.rounds[k];
            }
            return median(share);
        }

        /**
         * The median over the rounds of (library - stand-in) / floor, the stand-in's share
         * being through - floor of the same round: 1 + (library - through) / floor. The
         * samples of one round shared that round's machine, so a slower stretch of the run
         * cancels out instead of landing in one of the medians.
         */
        double floorRatio() {
            return median(floorRatios());
        }

        double[] floorRatios() {
            double[] ratios = new double[lib.rounds.length];
            for (int k = 0; k < ratios.length; k++) {
                ratios[k] = 1 + (lib.rounds[k] - through.rounds[k]) / floor.rounds[k];
            }
            return ratios;
        }

        /** The spread of the per-round ratios: their first and third quartiles. */
        String floorSpread() {
            double[] s = floorRatios();
            Arrays.sort(s);
            return String.format(Locale.ROOT, "%.3f-%.3f", quantile(s, 0.25), quantile(s, 0.75));
        }
    }

    /** The row of a case timed as library, floor, floor through the stand-ins and copy (null: not measured). */
    private static Row floored(int size, Stats[] s) {
        return s == null ? new Row(size, null, null, null, null) : new Row(size, s[0], s[3], s[1], s[2]);
    }

    private static void print(String title, String unit, Row[] rows) {
        out.printf(Locale.ROOT, "%n%s%n", title);
        out.printf(Locale.ROOT, "%8s %6s %12s %12s %11s %10s %7s %11s %11s %7s %13s %8s %8s %8s%n", unit + "s",
                "iters", "median us", "min us", "us/" + unit, "copy us", "ratio", "floor us", "stand-in us", "floor x",
                "x quartiles",
                "growth", "min gr.", "copy gr.");
        Row largest = null;
        for (int i = 0; i < rows.length; i++) {
            Row r = rows[i];
            if (r.lib == null) {
                out.printf(Locale.ROOT, "%8d  not measured%n", r.size);
                continue;
            }
            String growth = "";
            String minGrowth = "";
            String copyGrowth = "";
            Row before = i > 0 ? rows[i - 1] : null;
            if (before != null && before.lib != null) {
                double limit = (double) r.size / before.size * LINEAR_SLACK;
                double g = r.lib.median / before.lib.median;
                double gMin = r.lib.min / before.lib.min;
                growth = String.format(Locale.ROOT, "%.2fx%s", g, g > limit ? "!" : "");
                minGrowth = String.format(Locale.ROOT, "%.2fx%s", gMin, gMin > limit ? "!" : "");
                if (g > limit || gMin > limit) {
                    superlinear.add(String.format(Locale.ROOT, "%s: %d -> %d %ss costs %.2fx (min %.2fx)%s", title,
                            before.size, r.size, unit, g, gMin,
                            gMin > limit && g > limit ? "" : ", one of the two only: check for noise"));
                }
                if (r.copy != null && before.copy != null) {
                    copyGrowth = String.format(Locale.ROOT, "%.2fx", r.copy.median / before.copy.median);
                }
            }
            String copy = r.copy == null ? "-" : String.format(Locale.ROOT, "%.2f", r.copy.median / 1e3);
            String ratio = r.copy == null ? "-" : String.format(Locale.ROOT, "%.0f", r.lib.median / r.copy.median);
            boolean floored = r.floor != null && r.through != null;
            String floor = floored ? String.format(Locale.ROOT, "%.1f", r.floor.median / 1e3) : "-";
            String standIn = floored ? String.format(Locale.ROOT, "%.1f", r.standIn() / 1e3) : "-";
            String floorRatio = floored ? String.format(Locale.ROOT, "%.3f", r.floorRatio()) : "-";
            String spread = floored ? r.floorSpread() : "-";
            out.printf(Locale.ROOT, "%8d %6d %12.1f %12.1f %11.3f %10s %7s %11s %11s %7s %13s %8s %8s %8s%n", r.size,
                    r.lib.iterations, r.lib.median / 1e3, r.lib.min / 1e3, r.lib.median / 1e3 / r.size, copy, ratio,
                    floor, standIn, floorRatio, spread, growth, minGrowth, copyGrowth);
            if (floored) {
                largest = r;
            }
        }
        if (largest != null) {
            floorSummary.add(String.format(Locale.ROOT, "%s at %d: x%.3f (%s)", title.replaceAll(" over .*", ""),
                    largest.size, largest.floorRatio(), largest.floorSpread()));
        }
    }

    // ---- the configurations measured ----

    /** A configuration of {@code nmembers} members and {@code ntcis} TCIs, every field in range. */
    static RsmConfiguration configuration(int nmembers, int ntcis) {
        TCIData[] tcis = new TCIData[ntcis];
        for (int t = 0; t < ntcis; t++) {
            tcis[t] = CallCountFixtures.tci(t);
        }
        StripeGroup[] groups = new StripeGroup[Math.max(1, ntcis / 4)];
        for (int g = 0; g < groups.length; g++) {
            groups[g] = new StripeGroup(g, 4, new int[] {4 * g, 4 * g + 1, 4 * g + 2, 4 * g + 3});
        }
        RoutingPolicy[] policies = new RoutingPolicy[4];
        for (int p = 0; p < policies.length; p++) {
            int[] switches = new int[38];
            for (int s = 0; s < switches.length; s++) {
                switches[s] = (p * 38 + s) % 256;
            }
            Route[] routes = {new Route(1, 0, 2, switches, Route.BY_TCI, 0, p % ntcis),
                new Route(2, 1, 3, switches.clone(), Route.BY_STRIPE_GROUP, p % groups.length, 0)};
            policies[p] = new RoutingPolicy(p + 1, true, p % 2 == 0, false, routes);
        }
        RoutingData routing = new RoutingData(true, tcis, groups, policies);

        NetMember[] members = new NetMember[nmembers];
        for (int m = 0; m < nmembers; m++) {
            members[m] = CallCountFixtures.member(m);
        }
        RsmController c = new RsmController(1, CONTROLLER, 42L, "rsmctl0.bench.example", 7L, 1, routing, members);
        return new RsmConfiguration(c);
    }

    // ---- the plain Java deep copies the library is compared with ----

    static RsmConfiguration copy(RsmConfiguration src) {
        RsmController c = src.controller;
        RsmConfiguration r = new RsmConfiguration(new RsmController(c.config_protocol_version, c.controller_id,
                c.fmnode_id, new String(c.hostname), c.version_stamp, c.cnodeid, copy(c.routing), copy(c.members)));
        r.reconfig_tcis = src.reconfig_tcis == null ? null : src.reconfig_tcis.clone();
        return r;
    }

    static RoutingData copy(RoutingData src) {
        TCIData[] tcis = new TCIData[src.tcis.length];
        for (int i = 0; i < tcis.length; i++) {
            TCIData t = src.tcis[i];
            LinkData[] links = new LinkData[t.links.length];
            for (int k = 0; k < links.length; k++) {
                LinkData l = t.links[k];
                links[k] = new LinkData(l.present, l.remote_gnid, l.remote_port, l.remote_link_num);
            }
            TCIData n = new TCIData(t.port, t.local_tnode, t.local_gnid, t.route_map_striping, t.topology_type,
                    null, null, null, links);
            n.tnode_to_cnode = t.tnode_to_cnode.clone();
            n.gnid_to_tnode = t.gnid_to_tnode.clone();
            n.tnode_reachable = t.tnode_reachable.clone();
            tcis[i] = n;
        }
        StripeGroup[] groups = new StripeGroup[src.stripe_groups.length];
        for (int i = 0; i < groups.length; i++) {
            StripeGroup g = src.stripe_groups[i];
            groups[i] = new StripeGroup(g.group_id, g.ntcis, g.tcis.clone());
        }
        RoutingPolicy[] policies = new RoutingPolicy[src.policy.length];
        for (int i = 0; i < policies.length; i++) {
            RoutingPolicy p = src.policy[i];
            Route[] routes = new Route[p.preferred_routes.length];
            for (int k = 0; k < routes.length; k++) {
                Route r = p.preferred_routes[k];
                routes[k] = new Route(r.striping_level, r.routing_method, r.nswitches, r.switches.clone(),
                        r.route_type, r.stripe_group_id, r.tci_id);
            }
            policies[i] = new RoutingPolicy(p.cnodeid, p.tcis_balanced, p.striping_important, p.forwarding_allowed,
                    routes);
        }
        return new RoutingData(src.other_routes_allowed, tcis, groups, policies);
    }

    static NetMember[] copy(NetMember[] src) {
        NetMember[] r = new NetMember[src.length];
        for (int i = 0; i < r.length; i++) {
            NetMember m = src[i];
            r[i] = new NetMember(m.cnodeid, m.fmnodeid, new String(m.hostname), m.exported_ncslices.clone(),
                    m.imported_ncslices.clone(), m.comm_ncslice, m.comm_offset, m.local_offset);
        }
        return r;
    }

    static LinkData_kstat[] copy(LinkData_kstat[] src) {
        LinkData_kstat[] r = new LinkData_kstat[src.length];
        for (int i = 0; i < r.length; i++) {
            LinkData_kstat l = src[i];
            r[i] = new LinkData_kstat(l.controller_id, l.local_tci_port, l.local_link, l.remote_cnodeid,
                    l.remote_tnodeid, l.remote_tci_port, l.remote_link, l.status);
        }
        return r;
    }

    /**
     * Writes the fabric file the stand-in statistics library reads (again whenever it changes): one
     * controller (0) with {@code ntcis} TCIs, and routes toward hosts h000000, h000001, ...
     * each leaving by four TCIs (route r by TCIs 4r to 4r+3, modulo the number of TCIs) with
     * four hops a TCI, so that the routes together run over exactly {@code nlinks} distinct
     * links (the last route may be shorter), spread evenly over the TCIs.
     */
    static final class FabricFile {
        static final int VIAS = 4;
        static final int HOPS = 4;
        static final int LINKS_PER_ROUTE = VIAS * HOPS;
        /** A host the generated fabric always routes toward. */
        static final String FIRST_HOST = host(0);

        private FabricFile() {
        }

        static String host(int route) {
            return String.format(Locale.ROOT, "h%06d", route);
        }

        static void write(String path, int nlinks, int ntcis) throws IOException {
            // Link k: its TCI and its link number there, numbered per TCI in order of use.
            int[] tciOf = new int[nlinks];
            int[] numberOf = new int[nlinks];
            int[] next = new int[ntcis];
            for (int k = 0; k < nlinks; k++) {
                int route = k / LINKS_PER_ROUTE;
                tciOf[k] = (route * VIAS + k % LINKS_PER_ROUTE / HOPS) % ntcis;
                numberOf[k] = next[tciOf[k]]++;
            }
            StringBuilder b = new StringBuilder(nlinks * 140 + 100);
            b.append("# generated by DiviziraBench: ").append(nlinks).append(" links over ").append(ntcis)
                    .append(" TCIs\n");
            for (int t = 0; t < ntcis; t++) {
                b.append("tci key=").append(100 + t).append(" port=").append(t).append(" controller=0\n");
            }
            for (int k = 0; k < nlinks; k++) {
                b.append("link tci=").append(100 + tciOf[k]).append(" link=").append(numberOf[k])
                        .append(" remote_cnode=").append(k / LINKS_PER_ROUTE % 256).append(" remote_tnode=")
                        .append(k % 16).append(" remote_port=").append(tciOf[k] % 4).append(" remote_link=")
                        .append(k % HOPS).append(" status=1\n");
            }
            for (int k = 0; k < nlinks; k++) {
                int route = k / LINKS_PER_ROUTE;
                if (k % LINKS_PER_ROUTE == 0) {
                    b.append("route controller=0 host=").append(host(route)).append(" state=1 info_a=")
                            .append(route % 256).append('\n');
                }
                if (k % HOPS == 0) {
                    b.append("via tci=").append(100 + tciOf[k]).append(" info_a=").append(tciOf[k]).append('\n');
                }
                b.append("hop link=").append(numberOf[k]).append(" info_c=1\n");
            }
            Path target = Paths.get(path);
            Path temp = target.resolveSibling(target.getFileName() + ".new");
            Files.write(temp, b.toString().getBytes(StandardCharsets.US_ASCII));
            Files.move(temp, target, StandardCopyOption.REPLACE_EXISTING, StandardCopyOption.ATOMIC_MOVE);
        }
    }
}
