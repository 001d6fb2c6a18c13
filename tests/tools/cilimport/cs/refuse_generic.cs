public class G<T> { public T v; }
