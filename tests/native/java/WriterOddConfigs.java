/** Configuration objects of the wrong shape: the commands only look fields up by name. */
public final class WriterOddConfigs {
    private WriterOddConfigs() {
    }

    /** Has neither a controller nor a TCI list. */
    public static final class Bare {
        public int unrelated = 1;
    }

    /** Has a TCI list of the wrong type. */
    public static final class LongTcis {
        public long[] reconfig_tcis = {1, 2};
    }

    public static Object bare() {
        return new Bare();
    }

    public static Object longTcis() {
        return new LongTcis();
    }
}
