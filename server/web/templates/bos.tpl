{{%AUTOESCAPE context="HTML"}}
<p><a href="/m/ara">Stok Listesi</a></p>
