import java.lang.reflect.Array;
import java.lang.reflect.Field;
import java.lang.reflect.Modifier;

// Test-only view of the Java objects the builder makes: every public instance field, in
// declaration order, rendered as text, so that a native test compares a whole tree at once.
public final class BuilderChecks {
    private BuilderChecks() {
    }

    /** "Class{field=value, ...}", arrays as "[a, b]", strings quoted, null as "null". */
    public static String describe(Object o) throws IllegalAccessException {
        StringBuilder out = new StringBuilder();
        render(o, out);
        return out.toString();
    }

    /**
     * describe() of the object reached from o by a path of field names and indices,
     * such as "controller.routing.tcis[0].links[2]"; "" names o itself.
     */
    public static String at(Object o, String path) throws ReflectiveOperationException {
        return describe(value(o, path));
    }

    /** The object reached from o by a path as at() takes it. */
    public static Object value(Object o, String path) throws ReflectiveOperationException {
        Object current = o;
        if (!path.isEmpty()) {
            for (String step : path.split("\\.")) {
                int bracket = step.indexOf('[');
                String name = bracket < 0 ? step : step.substring(0, bracket);
                if (!name.isEmpty()) {
                    current = current.getClass().getField(name).get(current);
                }
                while (bracket >= 0) {
                    int close = step.indexOf(']', bracket);
                    current = Array.get(current, Integer.parseInt(step.substring(bracket + 1, close)));
                    bracket = step.indexOf('[', close);
                }
            }
        }
        return current;
    }

    private static void render(Object o, StringBuilder out) throws IllegalAccessException {
        if (o == null) {
            out.append("null");
        } else if (o instanceof String) {
            out.append('"').append(o).append('"');
        } else if (o.getClass().isArray()) {
            out.append('[');
            for (int i = 0; i < Array.getLength(o); i++) {
                if (i > 0) {
                    out.append(", ");
                }
                render(Array.get(o, i), out);
            }
            out.append(']');
        } else if (o instanceof Number || o instanceof Boolean) {
            out.append(o);
        } else {
            out.append(o.getClass().getSimpleName()).append('{');
            boolean first = true;
            for (Field f : o.getClass().getFields()) {
                if (Modifier.isStatic(f.getModifiers())) {
                    continue;
                }
                if (!first) {
                    out.append(", ");
                }
                first = false;
                out.append(f.getName()).append('=');
                render(f.get(o), out);
            }
            out.append('}');
        }
    }
}
